// One line per request, "METHOD TARGET" or "METHOD TARGET BODY", with secret values masked.
#pragma once

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace mxd::standin {

// The raw query or form text with the values of api_sig, sk, authToken and any field whose name
// speaks of a password, secret, token, signature or session replaced by "***"; control bytes
// become %XX so a line stays one line.
std::string mask_secrets(std::string_view form_text);

// The log line for a request: target is path and raw query as received.
std::string log_line(std::string_view method, std::string_view target, std::string_view body);

class request_log {
public:
    // An empty path keeps the log in memory only.
    explicit request_log(const std::string& path);
    ~request_log();
    request_log(const request_log&) = delete;
    request_log& operator=(const request_log&) = delete;

    bool file_ok() const { return path_empty_ || file_ != nullptr; }

    void record(std::string_view method, std::string_view target, std::string_view body);
    // The lines recorded since the last clear, each ending in '\n'.
    std::string text() const;
    // Forgets the lines in memory; the file keeps them.
    void clear();

private:
    static constexpr size_t max_lines_ = 200000;

    mutable std::mutex mutex_;
    std::deque<std::string> lines_;
    bool path_empty_;
    std::FILE* file_ = nullptr;
};

}  // namespace mxd::standin
