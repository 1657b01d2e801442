// What became of the HTTP requests one job (or one track action) made, as the host sees them:
// transport failures, HTTP error statuses, replies cut short and the service's error replies
// (<lfm status="failed"><error code="N">text</error>). A tally is installed on the thread that
// makes the requests; the HTTP client records into the one installed there, if any.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace host::http {

struct transfer_result;

// Why a request counts as failed; nullopt when it gave a proper reply. Never holds the URL.
struct request_failure {
    bool refused_by_service = false;  // the service's own error reply
    std::string reason;               // "error 6 (User not found)", "connection refused (h:p)"
};
std::optional<request_failure> classify(const transfer_result& r);

class request_tally {
public:
    void add(const std::optional<request_failure>& failure);

    size_t requests() const { return requests_; }
    size_t failed() const { return failures_.size(); }

    // One line for the user when anything failed, e.g. "mixdrift-host: Last.fm refused 1 of 1
    // requests: error 6 (User not found)" or "mixdrift-host: 3 of 12 downloads failed:
    // connection refused (127.0.0.1:8080)"; nullopt when nothing failed.
    std::optional<std::string> summary() const;

private:
    size_t requests_ = 0;
    std::vector<request_failure> failures_;
};

// Installs a tally on this thread for its lifetime (they nest: the inner one counts).
class tally_scope {
public:
    explicit tally_scope(request_tally& tally);
    ~tally_scope();
    tally_scope(const tally_scope&) = delete;
    tally_scope& operator=(const tally_scope&) = delete;

private:
    request_tally* outer_;
};

// Records one finished transfer into this thread's tally; aborted transfers are not counted.
void record_transfer(const transfer_result& r);

}  // namespace host::http
