/*
 * Performs GET and POST requests with blocking WinHTTP calls, each on a detached thread, while the
 * calling job polls for abort and the time limit. run checks the URL, waits for the throttle where
 * it applies, fills a transfer and starts the thread; the thread sends, reads the reply and sets
 * an event, and run then builds the reply or the error text. Both sides share the transfer, so the
 * thread may outlive the request, and a mutex settles which side closes the WinHTTP request
 * handle. Requests of one client share its session and throttle through client_core.
 */
#include "winhttp_client.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/common/http/request_text.h"
#include "host/common/http/loopback.h"
#include "host/common/http/token_bucket.h"
#include "sdk/text_win32.h"
#include "test_authority.h"

namespace winhost {

namespace {

constexpr DWORD connect_timeout_ms = 10000;
constexpr DWORD stall_timeout_ms = 30000;
// 64 MiB, which the error text in read_body shows as 67108864 bytes.
constexpr size_t max_body = size_t{64} * 1024 * 1024;
// Bounds how long an abort goes unnoticed, both while waiting for a transfer and while waiting for
// the throttle.
constexpr DWORD abort_poll_ms = 20;
constexpr int max_redirects = 5;
constexpr wchar_t user_agent[] = L"Mixdrift/" MXD_WIDE_VERSION;

// Transfers that are reading a body now. Each transfer's own thread changes it and
// transfers_receiving may read it from another, hence the atomic.
std::atomic<uint32_t> g_receiving{0};

// The four limits are for name lookup, connecting, sending and receiving, in that order; the
// lookup shares the connect limit.
bool set_timeouts(HINTERNET h) {
    return WinHttpSetTimeouts(h, connect_timeout_ms, connect_timeout_ms, stall_timeout_ms, stall_timeout_ms);
}

// The Linux host's text for the same limit.
std::string deadline_text(std::chrono::milliseconds limit) {
    char text[96];
    // %g drops needless zeros: 60000 ms reads "60 s" and 2500 ms reads "2.5 s".
    std::snprintf(text, sizeof text, "no whole reply within %g s, the longest a request may take",
                  static_cast<double>(limit.count()) / 1000);
    return text;
}

std::string winhttp_error_text(DWORD code) {
    switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // what wine's WinHTTP gives for a socket time-out
        return "the operation timed out";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "the server name could not be resolved";
    case ERROR_WINHTTP_CANNOT_CONNECT: return "cannot connect to the server";
    case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection was reset or closed";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "the server's reply is not HTTP";
    case ERROR_WINHTTP_SECURE_FAILURE: return "the server's certificate was refused";
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: return "the secure connection could not be set up";
    case ERROR_WINHTTP_REDIRECT_FAILED: return "a redirect was refused";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return "the URL is neither http nor https";
    case ERROR_WINHTTP_INVALID_URL: return "the URL is not valid";
    case ERROR_WINHTTP_OPERATION_CANCELLED: return "the transfer was cancelled";
    default: return "WinHTTP error " + std::to_string(code);
    }
}

struct internet_handle {
    HINTERNET h = nullptr;
    internet_handle() = default;
    explicit internet_handle(HINTERNET x) : h(x) {}
    internet_handle(const internet_handle&) = delete;
    internet_handle& operator=(const internet_handle&) = delete;
    ~internet_handle() {
        if (h) WinHttpCloseHandle(h);
    }
};

// One transfer, shared by the waiting job and the thread that performs it.
struct transfer {
    std::wstring host_name, path;
    INTERNET_PORT port = 0;
    bool secure = false;
    std::wstring verb, headers;
    std::string body;
    bool follow_redirects = true;
    // Not owned: it lives in the options of client_core, which the transfer's thread keeps alive
    // until perform has returned.
    const test_authority* authority = nullptr;  // --test-ca: the only authority trusted
    std::string certificate_refusal;            // by the authority, on this thread

    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::mutex mutex;
    HINTERNET request = nullptr;  // guarded by mutex; closed by whoever comes first
    bool cancelled = false;       // guarded by mutex

    // Results, read after `done` is set.
    bool ok = false;
    std::string error;
    DWORD status = 0;
    std::string reply;
    // Stays false when a read error cuts the body short; run hands it to the reply, which then
    // counts as incomplete.
    bool complete = false;

    ~transfer() { CloseHandle(done); }

    // Closing the handle makes a WinHTTP call that is blocked on it in the other thread return
    // with an error. When no handle is there yet, the flag alone remains, and perform looks at it
    // before it publishes one.
    void cancel() {
        std::lock_guard lock(mutex);
        cancelled = true;
        if (request) WinHttpCloseHandle(std::exchange(request, nullptr));
    }

    void perform(HINTERNET session) {
        internet_handle connection(WinHttpConnect(session, host_name.c_str(), port, 0));
        if (!connection.h) return fail();
        HINTERNET r = WinHttpOpenRequest(connection.h, verb.c_str(), path.c_str(), nullptr,
                                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                         secure ? WINHTTP_FLAG_SECURE : 0);
        if (!r) return fail();
        {
            // The check and the publishing share one lock, so cancel either finds the handle and
            // closes it or has already set the flag seen here. Apart, a cancel falling between
            // them would be lost and the request would still go out.
            std::lock_guard lock(mutex);
            if (cancelled) {
                WinHttpCloseHandle(r);
                return;
            }
            request = r;
        }
        // Matters for requests that may follow redirects; for the others the feature flag below
        // turns redirects off altogether.
        DWORD redirects = max_redirects;
        WinHttpSetOption(r, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects);
        // A connection of its own for each transfer, closed with it: none is left idle in a
        // pool, holding one of the server's workers, or reused after the server dropped it.
        DWORD off = WINHTTP_DISABLE_KEEP_ALIVE | (follow_redirects ? 0 : WINHTTP_DISABLE_REDIRECTS);
        WinHttpSetOption(r, WINHTTP_OPTION_DISABLE_FEATURE, &off, sizeof off);
        // WinHttpSetTimeouts leaves the wait for the reply headers alone, and wine's default for
        // it is no limit at all: a server that never answers would hold the transfer forever.
        DWORD headers_timeout = stall_timeout_ms;
        if (!set_timeouts(r) ||
            !WinHttpSetOption(r, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headers_timeout, sizeof headers_timeout))
            return fail_and_close();
        // Must come before the send, since the callback it installs has to be in place when the
        // request is about to go out.
        if (secure && authority && !defer_authority_check(r)) return fail_and_close();
        void* data = body.empty() ? WINHTTP_NO_REQUEST_DATA : body.data();
        // A header length of -1 lets WinHTTP measure the zero-terminated text itself. The whole
        // body goes with this call, so its length is also given as the total.
        if (!WinHttpSendRequest(r, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                                headers.empty() ? 0 : static_cast<DWORD>(-1L), data,
                                static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0) ||
            !WinHttpReceiveResponse(r, nullptr))
            return fail_and_close();
        DWORD size = sizeof status;
        if (!WinHttpQueryHeaders(r, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
            return fail_and_close();
        // With redirects turned off, WinHTTP hands back a 3xx as an ordinary reply. A 302
        // therefore becomes an error here, while a 404 goes on and is returned with its body.
        if (!follow_redirects && status >= 300 && status < 400) {
            error = "the reply is a redirect (HTTP " + std::to_string(status) +
                    "), which this request never follows";
            return close_request();
        }
        // Set before the body is read, because headers alone already make a reply; read_body takes
        // it back when the body is too large.
        ok = true;
        ++g_receiving;
        read_body(r);
        --g_receiving;
        close_request();
    }

    // A failure after the headers keeps what came: the reply is then incomplete.
    void read_body(HINTERNET r) {
        std::vector<char> buffer(65536);
        for (;;) {
            DWORD got = 0;
            if (!WinHttpReadData(r, buffer.data(), static_cast<DWORD>(buffer.size()), &got)) return;
            if (got == 0) {
                complete = true;
                return;
            }
            // Tested before the append, so reply never grows past the limit; a body of exactly
            // max_body bytes still passes.
            if (reply.size() + got > max_body) {
                ok = false;
                error = "the reply is larger than " + std::to_string(max_body) + " bytes";
                return;
            }
            reply.append(buffer.data(), got);
        }
    }

    // WinHTTP's own check lets an unknown authority pass, and nothing else it checks; the test
    // authority then decides on each connection (redirects too) before the request goes out.
    bool defer_authority_check(HINTERNET r) {
        DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
        // The callback is a static function, so the context value is what leads it back to this
        // transfer.
        DWORD_PTR self = reinterpret_cast<DWORD_PTR>(this);
        return WinHttpSetOption(r, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags) &&
               WinHttpSetOption(r, WINHTTP_OPTION_CONTEXT_VALUE, &self, sizeof self) &&
               WinHttpSetStatusCallback(r, &transfer::on_sending, WINHTTP_CALLBACK_FLAG_SEND_REQUEST, 0) !=
                   WINHTTP_INVALID_STATUS_CALLBACK;
    }

    // With a session opened for blocking calls, WinHTTP runs this on the thread that is inside
    // perform, so certificate_refusal needs no lock.
    static void CALLBACK on_sending(HINTERNET r, DWORD_PTR context, DWORD status, void*, DWORD) {
        // The flag used at installation also brings the notice that the request has been sent,
        // which would be too late for a refusal.
        if (status != WINHTTP_CALLBACK_STATUS_SENDING_REQUEST) return;
        auto* t = reinterpret_cast<transfer*>(context);
        PCCERT_CONTEXT cert = nullptr;
        DWORD size = sizeof cert;
        if (WinHttpQueryOption(r, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &cert, &size) && cert) {
            t->certificate_refusal = t->authority->refusal(cert, current_host(r));
            // The query hands out a certificate context that the caller has to free.
            CertFreeCertificateContext(cert);
        } else {
            // With no certificate to judge, the connection is refused rather than let through.
            t->certificate_refusal = "no server certificate";
        }
        if (t->certificate_refusal.empty()) return;
        // Closing the handle ends the send: nothing reaches a server the authority refused.
        t->close_request();
    }

    // The host the request is sent to now (after a redirect, the new one), from the Host header
    // WinHTTP writes for it (wine answers no URL query inside the callback).
    static std::wstring current_host(HINTERNET r) {
        wchar_t text[512];
        DWORD size = sizeof text;
        if (!WinHttpQueryHeaders(r, WINHTTP_QUERY_HOST | WINHTTP_QUERY_FLAG_REQUEST_HEADERS,
                                 WINHTTP_HEADER_NAME_BY_INDEX, text, &size, WINHTTP_NO_HEADER_INDEX))
            return {};
        // The size comes back in bytes without the closing zero: 22 bytes are the 11 characters of
        // "example.com".
        std::wstring host(text, size / sizeof(wchar_t));
        if (!host.empty() && host.front() == L'[') {  // [v6 address]:port
            // For "[::1]:8443" the bracket is found at 4, and the three characters from 1 give
            // "::1". Cutting at the first colon, as below, would break such an address.
            size_t end = host.find(L']');
            return end == std::wstring::npos ? std::wstring() : host.substr(1, end - 1);
        }
        // "localhost:8443" gives "localhost"; without a port, find returns npos and the whole text
        // is kept.
        return host.substr(0, host.find(L':'));
    }

    // After a refusal the send fails merely because its handle was closed, so the reason noted by
    // the callback takes the place of the system's code.
    void fail() {
        error = certificate_refusal.empty()
                    ? winhttp_error_text(GetLastError())
                    : "the server's certificate was refused by the test authority (" + certificate_refusal + ")";
    }
    void fail_and_close() {
        // The text is made first, because closing the handle may change the last error it is read
        // from.
        fail();
        close_request();
    }
    // Emptying the field under the lock makes a second call do nothing, so on_sending, cancel and
    // perform can each close without knowing of the others. perform does not hold the mutex while
    // it sends, so the callback can take it here.
    void close_request() {
        std::lock_guard lock(mutex);
        if (request) WinHttpCloseHandle(std::exchange(request, nullptr));
    }
};

// At most 5 requests a second to hosts other than this machine, for all jobs of the process.
class request_throttle {
public:
    // Waits for a token, watching abort; false when abort was signalled first.
    bool acquire(abort_callback& abort) {
        using clock = host::http::token_bucket::clock;
        for (;;) {
            if (abort.is_aborting()) return false;
            clock::duration wait;
            {
                // The lock covers the bucket alone and not the sleep, so one waiting job does not
                // hold up the others.
                std::lock_guard lock(mutex_);
                wait = bucket_.take(clock::now());
            }
            if (wait == clock::duration::zero()) return true;
            // Sleeps in pieces: a wait of 200 ms is slept at most 20 ms at a time, with abort
            // looked at and the bucket asked again after each piece.
            std::this_thread::sleep_for(std::min<clock::duration>(wait, std::chrono::milliseconds(abort_poll_ms)));
        }
    }

private:
    std::mutex mutex_;
    host::http::token_bucket bucket_{5.0, 5.0, host::http::token_bucket::clock::now()};
};

// Held by shared_ptr from the client, its requests and the running threads; whichever lets go last
// closes the session, so no thread loses it in the middle of a transfer.
struct client_core {
    explicit client_core(http_client_options o) : options(std::move(o)) {
        // A session whose time limits cannot be set is given up, and run then reports that WinHTTP
        // could not be opened.
        if (session && !set_timeouts(session)) {
            WinHttpCloseHandle(session);
            session = nullptr;
        }
    }
    HINTERNET session = WinHttpOpen(user_agent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    http_client_options options;
    request_throttle throttle;
    ~client_core() {
        if (session) WinHttpCloseHandle(session);
    }
};

// The common part of GET and POST over the interface I; a derived class supplies the verb and, by
// overriding post_body, the body.
template <class I>
class request_base : public I {
public:
    using interface_t = I;
    request_base(std::shared_ptr<client_core> core, std::wstring verb)
        : core_(std::move(core)), verb_(std::move(verb)) {}

    void add_header(const char* name, const char* value) noexcept override {
        // Headers are joined into one text with line ends between them, so a line break inside a
        // value would begin another header. Text that fails the check is dropped silently, as the
        // method has no way to return an error.
        if (!name || !value || !*name || !host::http::is_safe_header_text(name) ||
            !host::http::is_safe_header_text(value))
            return;
        try {
            headers_ += mxd::to_utf16(std::string(name) + ": " + value + "\r\n");
        } catch (...) {
        }
    }

    // Blocks the calling job until there is a reply, a failure, an abort or the deadline. *reply
    // is set to null at the start and filled on success alone. An abort returns without an error
    // text or a failure report.
    io_result run(const char* url, abort_callback& abort, http_reply** reply,
                  string_sink& error) noexcept override {
        try {
            *reply = nullptr;
            if (!url || host::http::has_control_bytes(url))
                return failed(error, "the URL contains control characters");
            if (!core_->session) return failed(error, "WinHTTP could not be opened");
            auto t = std::make_shared<transfer>();
            if (!crack(url, *t)) return failed(error, "the URL is not valid");
            // Servers on this machine take no token. The time limit starts further down, so
            // waiting here does not use it up.
            if (!host::http::is_loopback_host(mxd::to_utf8(t->host_name)) &&
                !core_->throttle.acquire(abort))
                return io_result::aborted;
            t->verb = verb_;
            t->headers = headers_;
            // Every POST counts as signed, whatever its URL. A signed request follows no redirects
            // and gets half the time: 30 s when request_time is 60 s.
            const bool is_signed = verb_ != L"GET" || host::http::carries_signature(url);
            t->follow_redirects = !is_signed;
            // Null without --test-ca; WinHTTP's own certificate check then decides alone.
            t->authority = core_->options.authority.get();
            if (auto body = post_body()) {
                t->body = std::move(*body);
                // Added to the transfer's copy, so headers_ stays as the caller built it and a
                // second run does not carry the line twice.
                t->headers += L"Content-Type: application/x-www-form-urlencoded\r\n";
            }
            if (abort.is_aborting()) return io_result::aborted;
            // Kept here, whatever WinHTTP does: a transfer stuck inside it still ends this request.
            const auto limit = is_signed ? core_->options.request_time / 2 : core_->options.request_time;
            // The steady clock keeps the limit right when the system time is changed meanwhile.
            const auto give_up = std::chrono::steady_clock::now() + limit;
            // The thread keeps the transfer (and the client's session) until WinHTTP lets go.
            std::shared_ptr<client_core> core = core_;
            std::thread([t, core] {
                t->perform(core->session);
                // Set after the last result is written; run reads the results only once it sees
                // the event, so they need no lock.
                SetEvent(t->done);
            }).detach();
            while (WaitForSingleObject(t->done, abort_poll_ms) == WAIT_TIMEOUT) {
                if (abort.is_aborting()) {
                    // The thread may still be writing its results, so from here run reads none of
                    // them and just drops its share of the transfer. The deadline below does the
                    // same.
                    t->cancel();
                    return io_result::aborted;
                }
                if (std::chrono::steady_clock::now() >= give_up) {
                    t->cancel();
                    return failed(error, deadline_text(limit));
                }
            }
            if (!t->ok) {
                // An abort may arrive between the last poll and a failure of the transfer; the job
                // then gets an abort and no error text.
                if (abort.is_aborting()) return io_result::aborted;
                return failed(error, t->error);
            }
            *reply = service_new<host::http::buffered_reply>(std::move(t->reply), t->status,
                                                             t->complete)
                         .detach();
            return io_result::ok;
        } catch (...) {
            return failed(error, "out of memory");
        }
    }

protected:
    // nullopt means neither a body nor a content type; an empty string would still add the content
    // type.
    virtual std::optional<std::string> post_body() const { return std::nullopt; }

private:
    // Gives the text to the caller and to the host's own report. It is noexcept and also runs
    // inside run's catch block, so an exception from the report is swallowed here instead of
    // ending the program.
    io_result failed(string_sink& error, const std::string& text) noexcept {
        sink_set(error, text);
        if (core_->options.report_failure) {
            try {
                core_->options.report_failure(text);
            } catch (...) {
            }
        }
        return io_result::failed;
    }

    static bool crack(const char* url, transfer& t) {
        std::wstring wide = mxd::to_utf16(url);
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof parts;
        // A length of -1 with a null pointer asks for a pointer into the given text instead of a
        // copy. The parts therefore last as long as wide does and have no closing zero, which is
        // why they are copied out by length.
        parts.dwHostNameLength = static_cast<DWORD>(-1);
        parts.dwUrlPathLength = static_cast<DWORD>(-1);
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        parts.dwSchemeLength = static_cast<DWORD>(-1);
        if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) return false;
        if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return false;
        t.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
        t.host_name.assign(parts.lpszHostName, parts.dwHostNameLength);
        t.port = parts.nPort;
        t.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
        // The path ends before the question mark: "/a?b=1" comes back as "/a" and "?b=1" and is
        // joined again here.
        if (parts.lpszExtraInfo) t.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        if (t.path.empty()) t.path = L"/";
        return !t.host_name.empty();
    }

    std::shared_ptr<client_core> core_;
    std::wstring verb_;
    std::wstring headers_;
};

class get_request : public request_base<http_request> {
public:
    explicit get_request(std::shared_ptr<client_core> core) : request_base(std::move(core), L"GET") {}
};

class post_request : public request_base<http_request_post> {
public:
    explicit post_request(std::shared_ptr<client_core> core)
        : request_base(std::move(core), L"POST") {}

    void add_post_data(const char* name, const char* value) noexcept override { fields_.add(name, value); }

private:
    std::optional<std::string> post_body() const override { return fields_.body(); }

    host::http::form_fields fields_;
};

class winhttp_client : public http_client {
    MXD_IMPLEMENTS(http_client)
public:
    explicit winhttp_client(http_client_options options)
        : core_(std::make_shared<client_core>(std::move(options))) {}

    // The verb is matched without regard to case, so "get" works, but goes out in capitals. Null,
    // another verb or a failed allocation gives null; otherwise the reference let go by detach
    // passes to the caller.
    http_request* create_request(const char* verb) noexcept override {
        try {
            if (!verb) return nullptr;
            if (_stricmp(verb, "GET") == 0) return service_new<get_request>(core_).detach();
            if (_stricmp(verb, "POST") == 0)
                return static_cast<http_request*>(service_new<post_request>(core_).detach());
            return nullptr;
        } catch (...) {
            return nullptr;
        }
    }

private:
    std::shared_ptr<client_core> core_;
};

}  // namespace

// One call makes one client with its own session and throttle, shared by the requests created
// through it.
void install_http_client(host::service_registry& services, http_client_options options) {
    auto client = service_new<winhttp_client>(std::move(options));
    services.add(http_client::class_guid, static_cast<http_client*>(client.get()));
}

// A momentary count: transfers may start or finish reading before the caller uses it.
uint32_t transfers_receiving() { return g_receiving.load(); }

}  // namespace winhost
