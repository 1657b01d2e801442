#include "host/services/library/library_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "host/profile/profile.h"
#include "host/services/library/tag_reader.h"
#include "host/services/library/track_store.h"
#include "host/sqlite/foreign_keys_off.h"
#include "host/system/usable_cores.h"

namespace host {

namespace fs = std::filesystem;

namespace {

struct found_file {
    std::string path;
    uint64_t size = 0;
    int64_t mtime_ns = 0;
};

struct listing {
    std::vector<found_file> files;
    std::vector<std::string> unlisted_folders;  // could not be read: their tracks are kept
    std::vector<std::string> unlooked_files;    // could not be looked at: their tracks are kept
    std::vector<std::pair<std::string, std::string>> unreadable;  // may not be read
    std::vector<std::pair<std::string, std::string>> failed;      // the host could not read
};

// Not the file's fault either, but the user's setting: reported as unreadable, track kept.
bool no_permission(int e) { return e == EACCES || e == EPERM; }

// As std::filesystem::path::extension: the text after the last dot, unless the name begins with it.
bool has_readable_extension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return false;
    char ext[16];
    const std::string_view given = name.substr(dot + 1);
    if (given.size() > sizeof ext) return false;
    for (size_t i = 0; i < given.size(); ++i) {
        char c = given[i];
        ext[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    }
    const std::string_view lower(ext, given.size());
    const auto& known = readable_extensions();
    return std::binary_search(known.begin(), known.end(), lower,
                              [](std::string_view x, std::string_view y) { return x < y; });
}

std::string joined(const std::string& dir, const char* name) {
    std::string out;
    out.reserve(dir.size() + 1 + std::strlen(name));
    out.append(dir);
    if (out.empty() || out.back() != '/') out += '/';
    out.append(name);
    return out;
}

// Reads one folder: its audio files go to `out`, its subfolders to `subfolders`. Folder links are
// not followed (no loops); file links are. Each entry is looked at relative to its folder, so the
// system resolves one name, not the whole path.
void read_folder(const std::string& dir, listing& out, std::vector<std::string>& subfolders) {
    DIR* d = ::opendir(dir.c_str());
    int list_errno = d ? 0 : errno;
    while (d) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            list_errno = errno;
            break;
        }
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat lst{};
            if (::fstatat(::dirfd(d), name, &lst, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(lst.st_mode) ? DT_DIR : DT_REG;
        }
        if (type == DT_DIR) {
            subfolders.push_back(joined(dir, name));
            continue;
        }
        if (!has_readable_extension(name)) continue;
        struct stat st{};
        if (::fstatat(::dirfd(d), name, &st, 0) != 0) {
            if (errno != ENOENT && errno != ENOTDIR) {
                const int stat_errno = errno;
                std::string path = joined(dir, name);
                out.unlooked_files.push_back(path);
                (no_permission(stat_errno) ? out.unreadable : out.failed)
                    .emplace_back(std::move(path), std::strerror(stat_errno));
            }
            continue;
        }
        if (!S_ISREG(st.st_mode)) continue;
        out.files.push_back({joined(dir, name), static_cast<uint64_t>(st.st_size),
                             int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec});
    }
    if (d) ::closedir(d);
    if (list_errno != 0) {
        out.unlisted_folders.push_back(dir);
        (no_permission(list_errno) ? out.unreadable : out.failed)
            .emplace_back(dir,
                          "cannot list the folder: " + std::generic_category().message(list_errno));
    }
}

template <class T>
void append(std::vector<T>& to, std::vector<T>& from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Walks the folders on several threads at once (the system's work of looking at each entry is
// most of a listing), each with its own findings, joined at the end in no particular order.
listing list_folders(const std::vector<std::string>& roots, unsigned threads) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> pending(roots);  // folders not yet read
    size_t reading = 0;                       // folders being read, whose subfolders may follow
    std::exception_ptr error;
    std::vector<listing> parts(std::max(1u, threads));
    auto walk = [&](listing& out) {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return !pending.empty() || reading == 0 || error; });
            if (pending.empty() || error) break;
            std::string dir = std::move(pending.back());
            pending.pop_back();
            ++reading;
            lock.unlock();
            std::vector<std::string> subfolders;
            std::exception_ptr failed;
            try {
                read_folder(dir, out, subfolders);
            } catch (...) {
                failed = std::current_exception();
            }
            lock.lock();
            --reading;
            try {
                append(pending, subfolders);
            } catch (...) {
                failed = std::current_exception();
            }
            if (failed && !error) error = failed;
            changed.notify_all();
        }
    };
    std::vector<std::thread> helpers;
    try {
        for (size_t i = 1; i < parts.size(); ++i) helpers.emplace_back(walk, std::ref(parts[i]));
    } catch (const std::system_error&) {
        // No more threads to be had: the ones there are do the work.
    }
    walk(parts[0]);
    for (auto& t : helpers) t.join();
    if (error) std::rethrow_exception(error);
    listing& all = parts[0];
    for (size_t i = 1; i < parts.size(); ++i) {
        append(all.files, parts[i].files);
        append(all.unlisted_folders, parts[i].unlisted_folders);
        append(all.unlooked_files, parts[i].unlooked_files);
        append(all.unreadable, parts[i].unreadable);
        append(all.failed, parts[i].failed);
    }
    return std::move(all);
}

bool under(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

struct read_result {
    size_t index;
    tag_read tags;
};

// Reading threads that share one list of files and hand results to the caller's thread.
class reader_pool {
public:
    // At most `capacity` results wait for the caller, so readers never run far ahead of it.
    reader_pool(const std::vector<const found_file*>& work, unsigned threads, size_t capacity,
                const std::atomic<bool>* stop)
        : work_(work),
          stop_(stop),
          capacity_(capacity),
          wake_every_(std::min(capacity, most_per_wake)) {
        for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { read_loop(); });
    }
    ~reader_pool() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        space_.notify_all();
        for (auto& t : threads_) t.join();
    }

    // Waits for results; an empty list means every reader has finished.
    std::vector<read_result> take() {
        std::unique_lock lock(mutex_);
        // Woken for a file at a time, the caller would take the processors from the readers
        // as often; files slow to read still show on the progress line.
        const auto enough = [&] {
            return ready_.size() >= wake_every_ || finished_ == threads_.size();
        };
        while (!cv_.wait_for(lock, progress_every, enough) && ready_.empty()) {
        }
        std::vector<read_result> out(std::make_move_iterator(ready_.begin()),
                                     std::make_move_iterator(ready_.end()));
        ready_.clear();
        space_.notify_all();
        return out;
    }

private:
    bool stopping() const { return quit_ || (stop_ && stop_->load()); }

    void read_loop() {
        while (!stopping()) {
            size_t i = next_++;
            if (i >= work_.size()) break;
            read_result r{i, read_tags(work_[i]->path)};
            std::unique_lock lock(mutex_);
            space_.wait(lock, [&] { return quit_ || ready_.size() < capacity_; });
            ready_.push_back(std::move(r));
            if (ready_.size() == wake_every_) cv_.notify_one();
        }
        std::lock_guard lock(mutex_);
        ++finished_;
        cv_.notify_one();
    }

    static constexpr size_t most_per_wake = 32;
    static constexpr auto progress_every = std::chrono::milliseconds(100);

    const std::vector<const found_file*>& work_;
    const std::atomic<bool>* stop_;
    const size_t capacity_;
    const size_t wake_every_;  // results that wake the caller
    std::atomic<bool> quit_{false};
    std::atomic<size_t> next_{0};
    std::mutex mutex_;
    std::condition_variable cv_, space_;
    std::deque<read_result> ready_;
    size_t finished_ = 0;
    std::vector<std::thread> threads_;
};

// Commits batches on a thread of its own, so reading goes on while a commit waits for the disk.
// One batch at a time: while one is written, the caller gathers the next.
class batch_committer {
public:
    batch_committer(profile& prof, scan_summary& summary)
        : prof_(prof), summary_(summary), thread_([this] { write_loop(); }) {}
    ~batch_committer() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    bool idle() {
        std::lock_guard lock(mutex_);
        return !busy_;
    }
    // Hands over the lists, which are left empty; throws what the last commit threw.
    void hand_over(std::vector<track_record>& batch, std::vector<std::string>& dropped) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !busy_; });
        rethrow();
        batch_.swap(batch);
        dropped_.swap(dropped);
        batch.clear();
        dropped.clear();
        busy_ = true;
        changed_.notify_all();
    }
    // Waits until the batch handed over is written; throws what its commit threw.
    void finish() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !busy_; });
        rethrow();
    }

private:
    void rethrow() {
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    }

    void write_loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return busy_ || quit_; });
            if (!busy_) return;
            lock.unlock();
            size_t added = 0, updated = 0, removed = 0;
            std::exception_ptr error;
            try {
                // A batch that removes no track writes only rows of its own tracks.
                std::optional<sqlite::foreign_keys_off> checks_off;
                if (dropped_.empty()) checks_off.emplace(prof_.db());
                prof_.write([&](sqlite::database& db) {
                    track_writer w(db);
                    for (const auto& t : batch_) (w.put(t) ? added : updated)++;
                    for (const auto& p : dropped_) removed += w.remove(p) ? 1 : 0;
                });
            } catch (...) {
                error = std::current_exception();
                added = updated = removed = 0;
            }
            lock.lock();
            summary_.added += added;
            summary_.updated += updated;
            summary_.removed += removed;
            error_ = error;
            busy_ = false;
            changed_.notify_all();
        }
    }

    profile& prof_;
    scan_summary& summary_;  // its counts, under mutex_
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<track_record> batch_;
    std::vector<std::string> dropped_;
    bool busy_ = false, quit_ = false;
    std::exception_ptr error_;
    std::thread thread_;  // last: starts when the rest is ready
};

}  // namespace

scan_summary scan_library(profile& prof, const scan_options& options) {
    scan_summary summary;
    std::vector<std::string> roots;
    for (const auto& f : options.folders) {
        std::error_code ec;
        fs::path root = fs::canonical(f, ec);
        if (ec) throw std::runtime_error("cannot scan '" + f.string() + "': " + ec.message());
        if (!fs::is_directory(root, ec))
            throw std::runtime_error("cannot scan '" + f.string() + "': not a folder");
        roots.push_back(root.string());
    }

    const unsigned threads = std::max(1u, options.readers ? options.readers : usable_cores());
    listing found = list_folders(roots, threads);
    std::sort(found.files.begin(), found.files.end(),
              [](const found_file& a, const found_file& b) { return a.path < b.path; });
    found.files.erase(std::unique(found.files.begin(), found.files.end(),
                                  [](const found_file& a, const found_file& b) {
                                      return a.path == b.path;
                                  }),
                      found.files.end());
    summary.files = found.files.size();
    summary.failed = std::move(found.failed);
    summary.unreadable = std::move(found.unreadable);
    const std::unordered_set<std::string> unlooked(found.unlooked_files.begin(),
                                                   found.unlooked_files.end());

    std::unordered_map<std::string, file_facts> known;
    for (const auto& r : roots)
        for (auto& [path, facts] : tracks_under(prof.db(), r == "/" ? "" : r))
            known.emplace(std::move(path), facts);

    std::vector<const found_file*> work;
    std::unordered_set<std::string_view> present;
    for (const auto& f : found.files) {
        present.insert(f.path);
        auto it = known.find(f.path);
        if (it != known.end() && it->second.size == f.size && it->second.mtime_ns == f.mtime_ns)
            ++summary.unchanged;
        else
            work.push_back(&f);
    }

    if (options.on_listed) options.on_listed(summary.files, work.size());

    std::vector<std::string> vanished;
    for (const auto& entry : known) {
        const std::string& path = entry.first;
        if (present.count(path) || unlooked.count(path)) continue;
        bool unlisted = std::any_of(found.unlisted_folders.begin(), found.unlisted_folders.end(),
                                    [&](const std::string& d) { return under(path, d); });
        if (!unlisted) vanished.push_back(path);
    }
    if (!vanished.empty())
        prof.write([&](sqlite::database& db) {
            track_writer w(db);
            for (const auto& p : vanished) summary.removed += w.remove(p) ? 1 : 0;
        });

    // What the reader threads found, in whole batches per transaction.
    std::vector<track_record> batch;
    std::vector<std::string> dropped;  // known files that no longer read
    std::optional<batch_committer> committer;
    if (!work.empty()) committer.emplace(prof, summary);

    size_t done = 0;
    const size_t whole = std::max<size_t>(1, options.batch_size);
    if (!work.empty()) {
        const auto readers = static_cast<unsigned>(std::min<size_t>(threads, work.size()));
        reader_pool pool(work, readers, std::max<size_t>(options.batch_size, 2 * readers),
                         options.stop);
        for (auto results = pool.take(); !results.empty(); results = pool.take()) {
            for (auto& r : results) {
                const found_file& f = *work[r.index];
                ++summary.read;
                ++done;
                if (r.tags.ok) {
                    batch.push_back(track_record{f.path, f.size, f.mtime_ns, r.tags.length,
                                                 std::move(r.tags.tags)});
                } else if (r.tags.host_error) {
                    // Says nothing about the file: its track stays as it is.
                    summary.failed.emplace_back(f.path, std::move(r.tags.reason));
                } else {
                    summary.unreadable.emplace_back(f.path, std::move(r.tags.reason));
                    if (known.count(f.path) && !r.tags.no_permission) dropped.push_back(f.path);
                }
                const size_t pending = batch.size() + dropped.size();
                if (pending != 0 && pending % whole == 0 && committer->idle())
                    committer->hand_over(batch, dropped);
            }
            if (options.on_read) options.on_read(done, work.size());
        }
        if (!batch.empty() || !dropped.empty()) committer->hand_over(batch, dropped);
        committer->finish();
    }
    summary.interrupted = done < work.size();
    std::sort(summary.unreadable.begin(), summary.unreadable.end());
    std::sort(summary.failed.begin(), summary.failed.end());
    return summary;
}

}  // namespace host
