/*
 * Registers plain-text HTTP handlers that read or change the shared context: its request log, its
 * queued faults, its life and its accounts. Each handler works directly on that one context, so a
 * change made by one request is there for the requests that follow.
 */
#include "control_endpoints.h"

#include <string>

namespace mxd::standin {

namespace {

constexpr const char* text_type = "text/plain; charset=utf-8";

// Every item ends in a newline, the last too: a and b give "a\nb\n", and no items give an empty
// body.
std::string lines(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += item + "\n";
    return out;
}

}  // namespace

// The handlers keep a reference to c, so it must outlive the server's use of them.
void add_control_endpoints(httplib::Server& server, standin_context& c) {
    server.Get("/_standin/log", [&c](const httplib::Request&, httplib::Response& res) {
        res.set_content(c.log.text(), text_type);
    });
    server.Post("/_standin/log/clear", [&c](const httplib::Request&, httplib::Response& res) {
        c.log.clear();
        res.set_content("ok\n", text_type);
    });
    server.Post("/_standin/faults", [&c](const httplib::Request& req, httplib::Response& res) {
        std::string error;
        auto fault = parse_fault_spec(req.body, error);
        // A spec that does not parse is answered with 400 and the parser's message, and no fault
        // is added.
        if (!fault) {
            res.status = 400;
            res.set_content(error + "\n", text_type);
            return;
        }
        c.faults.add(*fault);
        res.set_content("ok\n", text_type);
    });
    server.Post("/_standin/release", [&c](const httplib::Request&, httplib::Response& res) {
        c.life.release();
        res.set_content("ok\n", text_type);
    });
    server.Post("/_standin/faults/clear", [&c](const httplib::Request&, httplib::Response& res) {
        c.faults.clear();
        res.set_content("ok\n", text_type);
    });
    for (bool banned : {false, true}) {
        // banned is captured by value because the loop variable is gone by the time a request
        // arrives.
        server.Get(banned ? "/_standin/banned" : "/_standin/loved",
                   [&c, banned](const httplib::Request& req, httplib::Response& res) {
                       res.set_content(
                           lines(c.accounts.tracks(req.get_param_value("user"), banned)),
                           text_type);
                   });
    }
}

}  // namespace mxd::standin
