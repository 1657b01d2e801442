/*
 * Builds reply bodies by joining strings. Both kinds of reply share the XML declaration and the
 * <lfm> element; success wraps ready-made XML, while failure wraps a message that is escaped here.
 * The short form of error_reply looks up the standard message and hands it to the long one.
 */
#include "replies.h"

namespace mxd::standin {

namespace {

constexpr std::string_view declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

std::string_view standard_message(lfm_error code) {
    switch (code) {
        case lfm_error::invalid_method:
            return "Invalid Method - No method with that name in this package";
        case lfm_error::authentication_failed:
            return "Authentication Failed - You do not have permissions to access the service";
        case lfm_error::not_found:
            return "Invalid parameters - Your request is missing a required parameter";
        case lfm_error::invalid_session:
            return "Invalid session key - Please re-authenticate";
        case lfm_error::invalid_api_key:
            return "Invalid API key - You must be granted a valid key by last.fm";
        case lfm_error::invalid_signature:
            return "Invalid method signature supplied";
    }
    // Reached for a value outside the enumerators; with no default in the switch, a compiler can
    // warn about a newly added code that has no message.
    return "Operation failed";
}

}  // namespace

reply ok_reply(std::string_view inner) {
    reply r;
    // The fixed text around inner is 18 + 6 = 24 bytes, so 32 spare bytes avoid a second
    // allocation.
    r.body.reserve(declaration.size() + inner.size() + 32);
    r.body += declaration;
    r.body += "<lfm status=\"ok\">\n";
    // Goes in unescaped because it is markup; callers must run names and other free text through
    // xml_escape first.
    r.body += inner;
    r.body += "</lfm>";
    return r;
}

reply error_reply(lfm_error code, std::string_view message) {
    reply r;
    r.status = code == lfm_error::not_found ? 404 : 400;
    r.body += declaration;
    r.body += "<lfm status=\"failed\">\n<error code=\"";
    r.body += std::to_string(static_cast<int>(code));
    r.body += "\">";
    r.body += xml_escape(message);
    r.body += "</error></lfm>";
    return r;
}

reply error_reply(lfm_error code) {
    return error_reply(code, standard_message(code));
}

// Call it once per text: a second pass turns "&amp;" into "&amp;amp;". The apostrophe stays as it
// is, so attribute values need double quotes.
std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace mxd::standin
