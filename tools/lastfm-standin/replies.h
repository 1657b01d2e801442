// Reply bodies in the service's shape: an XML declaration and an <lfm> element.
#pragma once

#include <string>
#include <string_view>

namespace mxd::standin {

struct reply {
    int status = 200;
    std::string body;
    std::string content_type = "text/xml; charset=utf-8";
};

// The service's error codes that the stand-in gives.
enum class lfm_error {
    invalid_method = 3,
    authentication_failed = 4,
    not_found = 6,  // also used for a missing required parameter
    invalid_session = 9,
    invalid_api_key = 10,
    invalid_signature = 13,
};

// <lfm status="ok"> around inner (which starts and ends with its own line breaks, if any).
reply ok_reply(std::string_view inner);

// <lfm status="failed"><error code="N">message</error></lfm>; HTTP 404 for "not found", else 400.
reply error_reply(lfm_error code, std::string_view message);
// The same with the service's standard message for the code.
reply error_reply(lfm_error code);

// Escapes & < > " for element text and attribute values.
std::string xml_escape(std::string_view text);

}  // namespace mxd::standin
