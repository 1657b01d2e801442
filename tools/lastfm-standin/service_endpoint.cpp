/*
 * Answers one service request from start to finish: it logs it, gathers the parameters, claims a
 * matching fault, waits out the configured delay and then sends either the fault's reply or the
 * regular one. dispatch picks the regular reply by path and method name, asking the feed methods
 * before the signed ones.
 */
#include "service_endpoint.h"

#include <chrono>

#include "fault_replies.h"
#include "form_text.h"

namespace mxd::standin {

namespace {

params request_params(const httplib::Request& req) {
    params p;
    if (size_t q = req.target.find('?'); q != std::string::npos)
        add_form_fields(std::string_view(req.target).substr(q + 1), p);
    // Other content types add no parameters, so a POST with a JSON body has just those in its
    // query.
    if (req.method == "POST" &&
        req.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded"))
        add_form_fields(req.body, p);
    return p;
}

reply dispatch(standin_context& c, const httplib::Request& req, const params& p) {
    if (req.path != "/2.0/" && req.path != "/2.0") {
        reply r;
        r.status = 404;
        r.body = "<html><body><h1>404 Not Found</h1></body></html>\n";
        r.content_type = "text/html; charset=utf-8";
        return r;
    }
    std::string method = param_value(p, "method");
    // An empty result means the handler does not know the method, so the next one is asked; if
    // none does, the reply is the invalid-method error.
    if (req.method == "GET")
        if (auto r = c.feeds.handle(method, p)) return std::move(*r);
    if (auto r = c.accounts.handle(req.method, method, p)) return std::move(*r);
    return error_reply(lfm_error::invalid_method);
}

}  // namespace

void answer_service_request(standin_context& c, const httplib::Request& req,
                            httplib::Response& res) {
    lifetime::request_scope in_flight(c.life);
    // Before the log line: a test that saw the line and then releases holds this reply no more.
    const unsigned releases = c.life.releases();
    c.log.record(req.method, req.target, req.method == "POST" ? req.body : std::string{});
    params p = request_params(req);
    // Claimed before the delay, so faults go to requests in order of arrival, not in the order
    // their delays end.
    auto fault = c.faults.take(param_value(p, "method"), req.target);
    if (c.opts.delay_ms > 0) c.life.sleep_for(std::chrono::milliseconds(c.opts.delay_ms));
    // True means the fault has produced the whole answer. Otherwise the regular reply is built and
    // send_reply gets the fault as well.
    if (fault && answer_with_fault(*fault, req, res, c.life, releases)) return;
    send_reply(fault ? &*fault : nullptr, dispatch(c, req, p), req, res, c.life);
}

}  // namespace mxd::standin
