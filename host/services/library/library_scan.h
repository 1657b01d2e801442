// `library scan`: brings the library up to date with folders of audio files. Only new and
// changed files (size or modification time differ) are read; tracks of files that vanished from
// the folders are removed. Work is committed in batches, so a stop keeps what was done.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace host {

class profile;

struct scan_options {
    std::vector<std::filesystem::path> folders;
    // Checked between files; when set, the scan commits what it read and returns.
    const std::atomic<bool>* stop = nullptr;
    // Files are committed in whole batches of batch_size (as many at once as were read while
    // the commit before waited for the disk); a scan that ends or stops commits what it read.
    size_t batch_size = 500;
    unsigned readers = 0;     // reading threads; 0: one per processor the process may use
    // From the calling thread: after listing (files found, of them new or changed), and after
    // each file read.
    std::function<void(size_t found, size_t to_read)> on_listed;
    std::function<void(size_t done, size_t total)> on_read;
};

struct scan_summary {
    size_t files = 0;  // audio files found
    size_t added = 0, updated = 0, removed = 0, unchanged = 0;
    size_t read = 0;  // files handed to the tag reader
    // Files (and folders) that could not be read, with the reason: gone or not audio (their
    // tracks are removed), or without read permission (their tracks stay).
    std::vector<std::pair<std::string, std::string>> unreadable;
    // Files and folders the host could not read (out of file descriptors or memory, I/O
    // errors...): their tracks stay as they were. The scan did not finish its work.
    std::vector<std::pair<std::string, std::string>> failed;
    bool interrupted = false;
};

// Throws std::runtime_error for a folder that does not exist, profile_error when a commit
// fails (the batches before it stay committed).
scan_summary scan_library(profile& prof, const scan_options& options);

}  // namespace host
