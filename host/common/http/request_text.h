// What both hosts' HTTP clients check and encode the same way: the URL and header texts a request
// may carry, the POST form body, and a reply held in memory.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sdk/services/http_client.h"

namespace host::http {

// A header line must stay one line.
bool is_safe_header_text(const char* text);

// A URL with control bytes could split the request line.
bool has_control_bytes(const char* url);

// A signed call (its query carries api_sig; every POST is one) is never redirected by the
// service, and following a redirect would send its token, signature and session key elsewhere.
bool carries_signature(const std::string& url);

// The form body: name=value pairs joined by "&", both percent-encoded (every byte but
// A-Z a-z 0-9 - . _ ~ as %XX, upper-case).
std::string encode_form(const std::vector<std::pair<std::string, std::string>>& fields);

// The fields a POST request collects from the module, in the order added: a null name is
// ignored, a null value is empty, and a field that finds no memory is left out.
class form_fields {
public:
    void add(const char* name, const char* value) noexcept {
        if (!name) return;
        try {
            fields_.emplace_back(name, value ? value : "");
        } catch (...) {
        }
    }
    std::string body() const { return encode_form(fields_); }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

// A reply read whole into memory. An incomplete body (the transfer broke off) gives what came and
// then a failed read.
class buffered_reply : public http_reply {
    MXD_IMPLEMENTS(http_reply)
public:
    buffered_reply(std::string body, uint32_t status, bool complete)
        : body_(std::move(body)), status_(status), complete_(complete) {}

    // http_reply
    io_result read(void* buffer, size_t size, size_t& got, abort_callback& abort) noexcept override {
        got = 0;
        if (abort.is_aborting()) return io_result::aborted;
        if (at_ == body_.size() && !complete_) return io_result::failed;
        got = std::min(size, body_.size() - at_);
        if (got) std::memcpy(buffer, body_.data() + at_, got);
        at_ += got;
        return io_result::ok;
    }
    uint32_t get_status() noexcept override { return status_; }

private:
    std::string body_;
    uint32_t status_;
    bool complete_;
    size_t at_ = 0;
};

}  // namespace host::http
