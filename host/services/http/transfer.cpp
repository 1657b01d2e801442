#include "host/services/http/transfer.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "host/services/http/curl_handles.h"

namespace host::http {

namespace {

struct thread_handles {
    multi_handle multi{curl_multi_init()};
    easy_handle easy{curl_easy_init()};
    bool ok() const { return multi && easy; }
};

thread_handles& this_thread_handles() {
    thread_local thread_handles handles;
    return handles;
}

struct body_sink {
    std::string* body;
    size_t max;
    bool over = false;
    bool out_of_memory = false;
};

size_t write_body(char* data, size_t size, size_t count, void* user) noexcept {
    auto* sink = static_cast<body_sink*>(user);
    size_t n = size * count;
    if (n > sink->max - sink->body->size()) {
        sink->over = true;
        return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
    }
    try {
        sink->body->append(data, n);
    } catch (...) {
        sink->out_of_memory = true;
        return 0;
    }
    return n;
}

int watch_abort(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    return static_cast<abort_callback*>(user)->is_aborting() ? 1 : 0;
}

// Sees each request of a transfer (the first and every redirect) after its connection is made
// and before anything is sent on it.
struct scheme_watch {
    CURL* easy;
    bool tls_seen = false;
    bool downgrade_refused = false;
};

int check_scheme(void* user, char*, char*, int, int) noexcept {
    auto* watch = static_cast<scheme_watch*>(user);
    const char* scheme = nullptr;
    if (curl_easy_getinfo(watch->easy, CURLINFO_SCHEME, &scheme) != CURLE_OK || !scheme) {
        watch->downgrade_refused = watch->tls_seen;
        return watch->tls_seen ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
    }
    if (strcasecmp(scheme, "https") == 0) {
        watch->tls_seen = true;
        return CURL_PREREQFUNC_OK;
    }
    if (!watch->tls_seen) return CURL_PREREQFUNC_OK;
    watch->downgrade_refused = true;
    return CURL_PREREQFUNC_ABORT;
}

// libcurl's own message, unless it could quote the URL (its query may hold keys).
std::string error_text(CURLcode code, const char* buffer);

std::chrono::milliseconds deadline_of(const transfer_request& request, const transfer_limits& limits) {
    return request.is_signed ? limits.signed_deadline : limits.deadline;
}

// A time-out after the connection was made says which limit it met: the whole request's time,
// or the slowest speed.
std::string timeout_text(CURL* easy, const transfer_request& request, const transfer_limits& limits,
                         std::chrono::steady_clock::duration took, const char* buffer) {
    curl_off_t connected_us = 0;
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected_us);
    if (connected_us == 0) return error_text(CURLE_OPERATION_TIMEDOUT, buffer);
    const auto deadline = deadline_of(request, limits);
    char text[160];
    // libcurl may end a little before the deadline by its own clock; the speed rule needs a
    // whole stall time first.
    if (took + std::chrono::milliseconds(100) >= deadline || took < limits.stall_time)
        std::snprintf(text, sizeof text, "no whole reply within %g s, the longest a request may take",
                      static_cast<double>(deadline.count()) / 1000);
    else
        std::snprintf(text, sizeof text, "the reply came slower than %ld bytes/s for %lld s",
                      limits.min_speed, static_cast<long long>(limits.stall_time.count()));
    return text;
}

std::string error_text(CURLcode code, const char* buffer) {
    std::string detail(buffer);
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
    if (detail.empty() || detail.find('?') != std::string::npos ||
        detail.find("://") != std::string::npos)
        return curl_easy_strerror(code);
    return detail;
}

class multi_membership {
public:
    multi_membership(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
        added_ = curl_multi_add_handle(multi_, easy_) == CURLM_OK;
    }
    ~multi_membership() {
        if (added_) curl_multi_remove_handle(multi_, easy_);
    }
    multi_membership(const multi_membership&) = delete;
    multi_membership& operator=(const multi_membership&) = delete;
    bool added() const { return added_; }

private:
    CURLM* multi_;
    CURL* easy_;
    bool added_ = false;
};

bool set_options(CURL* e, const transfer_request& request, const transfer_limits& limits,
                 curl_slist* headers, body_sink& sink, scheme_watch& watch, char* error_buffer,
                 abort_callback& abort) {
    bool ok = true;
    auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(e, option, value) == CURLE_OK; };
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    set(CURLOPT_MAXREDIRS, limits.max_redirects);
    set(CURLOPT_PREREQFUNCTION, &check_scheme);
    set(CURLOPT_PREREQDATA, static_cast<void*>(&watch));
    if (!limits.ca_file.empty()) set(CURLOPT_CAINFO, limits.ca_file.c_str());
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
    set(CURLOPT_LOW_SPEED_LIMIT, std::max(limits.min_speed, 1L));
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall_time.count()));
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(deadline_of(request, limits).count()));
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body));
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_USERAGENT, request.user_agent.c_str());
    // gzip only: it is what the service sends, and brotli at a server's highest level costs
    // more time per small reply than the transfer itself.
    set(CURLOPT_ACCEPT_ENCODING, "gzip");
    set(CURLOPT_HTTPHEADER, headers);
    set(CURLOPT_WRITEFUNCTION, &write_body);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&sink));
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &watch_abort);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(&abort));
    set(CURLOPT_ERRORBUFFER, error_buffer);
    // A write is sent once: on a reused connection that turns out dead, libcurl would send the
    // request again by itself, so a POST always gets a connection of its own.
    set(CURLOPT_FRESH_CONNECT, request.post_body ? 1L : 0L);
    if (request.post_body) {
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.post_body->size()));
        set(CURLOPT_POSTFIELDS, request.post_body->c_str());
    }
    return ok;
}

// Drives the transfer until it ends or abort is seen; the transfer's result code, or nullopt on
// abort.
std::optional<CURLcode> drive(CURLM* multi, CURL* easy, const transfer_limits& limits,
                              abort_callback& abort) {
    for (;;) {
        if (abort.is_aborting()) return std::nullopt;
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) return CURLE_FAILED_INIT;
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) return msg->data.result;
        if (running == 0) return CURLE_FAILED_INIT;
        // Returns as soon as a socket is ready, else after the poll interval, so a stalled
        // connection still comes back to the abort check.
        if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(limits.abort_poll.count()),
                            nullptr) != CURLM_OK)
            return CURLE_FAILED_INIT;
    }
}

}  // namespace

transfer_result perform_transfer(const transfer_request& request, const transfer_limits& limits,
                                 abort_callback& abort) noexcept {
    transfer_result out;
    const auto started = std::chrono::steady_clock::now();
    try {
        if (abort.is_aborting()) {
            out.result = io_result::aborted;
            return out;
        }
        thread_handles& h = this_thread_handles();
        if (!curl_ready() || !h.ok()) {
            out.error = "the HTTP library could not be initialised";
            return out;
        }
        CURL* easy = h.easy.get();
        // Options go back to their defaults; open connections stay in the multi handle.
        curl_easy_reset(easy);
        header_list headers;
        for (const std::string& line : request.headers)
            if (!append_header(headers, line)) throw std::bad_alloc();
        body_sink sink{&out.body, limits.max_body};
        scheme_watch watch{easy};
        char error_buffer[CURL_ERROR_SIZE] = "";
        if (!set_options(easy, request, limits, headers.get(), sink, watch, error_buffer, abort)) {
            out.error = "the HTTP library refused the request options";
            return out;
        }
        std::optional<CURLcode> code;
        bool redirect_left = false;  // the last reply points elsewhere and was not followed
        {
            multi_membership member(h.multi.get(), easy);
            if (!member.added()) {
                out.error = "the HTTP library could not start the transfer";
                return out;
            }
            code = drive(h.multi.get(), easy, limits, abort);
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &out.status);
            curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &out.new_connections);
            char* target = nullptr;
            redirect_left = curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target) == CURLE_OK &&
                            target != nullptr;
        }
        // Leaves no pointer into this frame behind in the reused handle.
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, nullptr);
        if (watch.downgrade_refused) {
            out.body.clear();
            out.error = "a redirect from HTTPS to plain HTTP was refused";
            return out;
        }
        if (!code || *code == CURLE_ABORTED_BY_CALLBACK) {
            out.result = io_result::aborted;
            out.body.clear();
            return out;
        }
        if (*code == CURLE_OK && !request.follow_redirects && redirect_left) {
            out.body.clear();
            out.error = "the reply is a redirect (HTTP " + std::to_string(out.status) +
                        "), which this request never follows";
            return out;
        }
        if (*code == CURLE_OK) {
            out.result = io_result::ok;
            out.body_complete = true;
            return out;
        }
        if (sink.over || *code == CURLE_FILESIZE_EXCEEDED) {
            out.error = "the reply is larger than " + std::to_string(limits.max_body) + " bytes";
        } else if (sink.out_of_memory) {
            out.error = "out of memory for the reply";
        } else {
            out.error = *code == CURLE_OPERATION_TIMEDOUT ? timeout_text(easy, request, limits, std::chrono::steady_clock::now() - started, error_buffer)
                                                          : error_text(*code, error_buffer);
            // What arrived before the failure is still the caller's to read.
            if (out.status != 0 && !out.body.empty()) {
                out.result = io_result::ok;
                return out;
            }
        }
        out.body.clear();
        out.result = io_result::failed;
    } catch (...) {
        out = transfer_result{};
        out.error = "out of memory";
    }
    return out;
}

}  // namespace host::http
