/*
 * Creates GET and POST requests that run as blocking libcurl transfers and return a reply held in
 * memory. The client and its requests share one client_core, so they draw on the same throttle,
 * limits and connection count, and a request can outlive the client. Both kinds use the run method
 * of request_base and differ only in the body that post_body supplies.
 */
#include "host/services/http/curl_http_client.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "host/services/http/curl_handles.h"
#include "host/services/http/request_tally.h"

namespace host::http {

namespace {

template <class I>
class request_base : public I {
public:
    using interface_t = I;
    explicit request_base(std::shared_ptr<client_core> core) : core_(std::move(core)) {}

    // http_request
    void add_header(const char* name, const char* value) noexcept override {
        // A header with unsafe text is dropped without a word to the caller; the request still
        // runs without it.
        if (!name || !value || !*name || !is_safe_header_text(name) || !is_safe_header_text(value))
            return;
        try {
            headers_.push_back(std::string(name) + ": " + value);
        } catch (...) {
        }
    }
    io_result run(const char* url, abort_callback& abort, http_reply** reply,
                  string_sink& error) noexcept override {
        try {
            *reply = nullptr;
            // Checked before the URL is used, and the message leaves the URL itself out.
            if (!url || has_control_bytes(url)) {
                sink_set(error, "the URL contains control characters");
                return io_result::failed;
            }
            transfer_request request;
            request.url = url;
            request.headers = headers_;
            request.post_body = post_body();
            request.user_agent = core_->options.user_agent;
            // A POST counts as signed whatever its URL holds, so it never follows a redirect.
            request.is_signed = request.post_body || carries_signature(request.url);
            request.follow_redirects = !request.is_signed;
            // Requests to this machine take no slot. The wait for one ends early on an abort, and
            // then nothing has been sent.
            if (!is_loopback_host(url_host(request.url)) && !core_->throttle.acquire(abort))
                return io_result::aborted;
            transfer_result r = perform_transfer(request, core_->options.limits, abort);
            // Recorded before the result is looked at, so failed transfers are recorded too.
            record_transfer(r);
            // A negative count would turn into a huge number in the unsigned total, so it is taken
            // as 0.
            core_->connections_opened += static_cast<uint64_t>(std::max(r.new_connections, 0L));
            if (r.result != io_result::ok) {
                sink_set(error, r.error);
                return r.result;
            }
            *reply = service_new<buffered_reply>(std::move(r.body), static_cast<uint32_t>(r.status),
                                                 r.body_complete)
                         .detach();
            return io_result::ok;
        } catch (...) {
            sink_set(error, "out of memory");
            return io_result::failed;
        }
    }

protected:
    // nullopt means a request without a body; post_request overrides this with its form fields.
    virtual std::optional<std::string> post_body() const { return std::nullopt; }

private:
    std::shared_ptr<client_core> core_;
    std::vector<std::string> headers_;
};

class get_request : public request_base<http_request> {
public:
    using request_base::request_base;
};

class post_request : public request_base<http_request_post> {
public:
    using request_base::request_base;

    // http_request_post
    void add_post_data(const char* name, const char* value) noexcept override { fields_.add(name, value); }

private:
    std::optional<std::string> post_body() const override { return fields_.body(); }

    form_fields fields_;
};

}  // namespace

curl_http_client::curl_http_client(client_options options)
    : core_(std::make_shared<client_core>(std::move(options))) {}

// The caller receives the reference that detach gives up. Null stands for a missing or unknown
// verb and also for a failed allocation.
http_request* curl_http_client::create_request(const char* verb) noexcept {
    try {
        if (!verb) return nullptr;
        if (strcasecmp(verb, "GET") == 0) return service_new<get_request>(core_).detach();
        if (strcasecmp(verb, "POST") == 0)
            return static_cast<http_request*>(service_new<post_request>(core_).detach());
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace host::http
