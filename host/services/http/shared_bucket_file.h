// The request bucket's state in a small file that every mixdrift-host of one user opens, so the
// request rate holds for all of them together: read, changed and written back under flock.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "host/common/http/token_bucket.h"

namespace host::http {

class shared_bucket_file {
public:
    // Opens (or creates, mode 0600) the file; nullopt when it cannot, and the caller keeps a
    // bucket of its own.
    static std::optional<shared_bucket_file> open(const std::filesystem::path& file);
    ~shared_bucket_file();
    shared_bucket_file(shared_bucket_file&& o) noexcept;
    shared_bucket_file& operator=(shared_bucket_file&& o) noexcept;
    shared_bucket_file(const shared_bucket_file&) = delete;

    // Runs `change` on the stored state (`fresh` when none is stored yet or it is unreadable)
    // under an exclusive lock and stores the result. False when the file failed meanwhile.
    bool update(const token_bucket::state& fresh,
                const std::function<void(token_bucket::state&)>& change);

private:
    explicit shared_bucket_file(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// $XDG_RUNTIME_DIR/mixdrift/request-bucket, or /run/user/UID/... when the variable is unset (as
// under cron), else a folder of this user's own in /tmp; empty when no safe place exists.
std::filesystem::path default_bucket_file();

}  // namespace host::http
