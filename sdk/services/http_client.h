// HTTP through the host. The host sets time-outs and encodes POST forms; the reply body is
// delivered whatever the HTTP status. It follows the redirects of a GET, but never one from HTTPS
// to plain HTTP; a POST, and a GET whose query carries a signature (api_sig), follow none: such a
// redirect fails the request, so no token, signature or session key is sent anywhere else.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/abort.h"
#include "sdk/io_result.h"
#include "sdk/service.h"
#include "sdk/string_sink.h"

class http_reply : public service_base {
    MXD_INTERFACE(http_reply, service_base, "{991195DB-3238-4734-875E-3120E6BC7FA9}")
    // Reads up to size bytes; got is 0 at the end of the body.
    virtual io_result read(void* buffer, size_t size, size_t& got,
                           abort_callback& abort) noexcept = 0;
    virtual uint32_t get_status() noexcept = 0;
};

class http_request : public service_base {
    MXD_INTERFACE(http_request, service_base, "{F4C87D5D-F27B-477A-9ED5-E296B2B2A454}")
    virtual void add_header(const char* name, const char* value) noexcept = 0;
    // Sends the request. On ok, *reply holds an add-ref'd reply; on failed, error says why.
    virtual io_result run(const char* url, abort_callback& abort, http_reply** reply,
                          string_sink& error) noexcept = 0;
};

// The form of a POST request (query it from a request created with "POST").
class http_request_post : public http_request {
    MXD_INTERFACE(http_request_post, http_request, "{E254B804-EAC5-4BE0-994D-531C17EAFD37}")
    virtual void add_post_data(const char* name, const char* value) noexcept = 0;
};

class http_client : public service_base {
    MXD_INTERFACE(http_client, service_base, "{3B5FFE0C-D75A-491E-BB6F-103F731E8184}")
    // "GET" or "POST"; an add-ref'd request, or null.
    virtual http_request* create_request(const char* verb) noexcept = 0;
};
