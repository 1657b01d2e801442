// Files under UTF-16 paths: whole-file reads and the atomic replacement every stored file of the
// Windows host goes through (a new file beside the target, flushed, then MoveFileExW over it).
#pragma once

#include <optional>
#include <string>

namespace winhost {

// The bytes of the file; nullopt when it does not exist. Throws std::runtime_error naming the
// file and the reason for any other failure.
std::optional<std::string> read_whole_file(const std::wstring& path);

// Replaces the file by `bytes` in one step (a new file of a name of our own beside it, flushed,
// then moved over it): on any failure the old file stays as it was and std::runtime_error says
// why. A folder is never replaced.
void replace_file(const std::wstring& path, const std::string& bytes);

// Creates the folder and its parents; throws std::runtime_error when it cannot.
void make_folders(const std::wstring& path);

}  // namespace winhost
