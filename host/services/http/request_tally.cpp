/*
 * Turns finished transfers into failure reasons and sums them up in one line for the user.
 * record_transfer runs on the thread that made the request, has classify judge the result and adds
 * the verdict to the tally that the innermost tally_scope put in a thread-local pointer. Nothing
 * here locks, so a tally must outlive its scope and be read only when no other thread is adding to
 * it.
 */
#include "host/services/http/request_tally.h"

#include <algorithm>
#include <regex>

#include "host/services/http/transfer.h"

namespace host::http {

namespace {

thread_local request_tally* current = nullptr;

constexpr size_t reasons_shown = 3;

std::string decode_entities(std::string text) {
    static const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    // "&amp;" comes last so that nothing is decoded twice: "&amp;lt;" ends as "&lt;", not "<".
    // Each replacement is one character long, so the search steps past it.
    for (const auto& [from, to] : entities)
        for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += 1)
            text.replace(at, std::string_view(from).size(), to);
    return text;
}

// The service's error reply: status "failed" on the lfm element, then error code and text.
std::optional<request_failure> service_error(const std::string& body) {
    static const std::regex failed(R"re(<lfm\s[^>]*status\s*=\s*["']failed["'])re",
                                   std::regex::icase);
    static const std::regex error(
        R"re(<error\s[^>]*code\s*=\s*["'](\d{1,6})["'][^>]*>([^<]{0,300}))re", std::regex::icase);
    // The element comes at the start of a reply; a long body is not searched through.
    const std::string head = body.substr(0, 4096);
    if (!std::regex_search(head, failed)) return std::nullopt;
    std::smatch m;
    if (!std::regex_search(head, m, error))
        return request_failure{true, "an error reply without a code"};
    std::string text = decode_entities(m[2].str());
    text.erase(0, text.find_first_not_of(" \t\r\n"));
    // For text of blanks only, the line above has already emptied it; here npos + 1 wraps to 0,
    // and erasing from 0 is harmless.
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    return request_failure{true, "error " + m[1].str() + (text.empty() ? "" : " (" + text + ")")};
}

// libcurl's "Failed to connect to H port P after N ms: Connection refused" as "connection
// refused (H:P)", so that one cause reads the same every time.
std::string transport_reason(const std::string& error) {
    static const std::regex connect(R"re(Failed to connect to (\S+) port (\d+).*: (.+))re");
    std::smatch m;
    if (!std::regex_match(error, m, connect)) return error;
    std::string what = m[3].str();
    std::transform(what.begin(), what.end(), what.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return what + " (" + m[1].str() + ":" + m[2].str() + ")";
}

}  // namespace

std::optional<request_failure> classify(const transfer_result& r) {
    if (r.result != io_result::ok) return request_failure{false, transport_reason(r.error)};
    if (!r.body_complete) return request_failure{false, "reply cut short (" + r.error + ")"};
    // Looked at before the HTTP status, so a refusal sent with status 400 keeps the service's own
    // code and text.
    if (auto refused = service_error(r.body)) return refused;
    if (r.status >= 400) return request_failure{false, "HTTP status " + std::to_string(r.status)};
    if (r.body.find("<lfm") == std::string::npos)
        return request_failure{false, "not a Last.fm reply"};
    return std::nullopt;
}

void request_tally::add(const std::optional<request_failure>& failure) {
    // Successes count too: this is the total in "3 of 12".
    ++requests_;
    if (failure) failures_.push_back(*failure);
}

std::optional<std::string> request_tally::summary() const {
    if (failures_.empty()) return std::nullopt;
    // A single failure of another kind switches the whole line to the "downloads failed" wording.
    const bool all_refused = std::all_of(failures_.begin(), failures_.end(),
                                         [](const request_failure& f) { return f.refused_by_service; });
    std::vector<std::string> reasons;
    // Repeats are dropped but first-seen order is kept; the counts below still include every
    // failure.
    for (const auto& f : failures_)
        if (std::find(reasons.begin(), reasons.end(), f.reason) == reasons.end())
            reasons.push_back(f.reason);
    std::string listed;
    for (size_t i = 0; i < reasons.size() && i < reasons_shown; ++i)
        listed += (i ? "; " : "") + reasons[i];
    // Five distinct reasons show three, then "; and 2 other reasons".
    if (reasons.size() > reasons_shown)
        listed += "; and " + std::to_string(reasons.size() - reasons_shown) + " other reasons";
    const std::string counts = std::to_string(failures_.size()) + " of " + std::to_string(requests_);
    return all_refused ? "mixdrift-host: Last.fm refused " + counts + " requests: " + listed
                       : "mixdrift-host: " + counts + " downloads failed: " + listed;
}

tally_scope::tally_scope(request_tally& tally) : outer_(current) { current = &tally; }

// Puts back the enclosing scope's tally, so scopes must end in reverse order on the thread that
// opened them.
tally_scope::~tally_scope() { current = outer_; }

void record_transfer(const transfer_result& r) {
    if (!current || r.result == io_result::aborted) return;
    current->add(classify(r));
}

}  // namespace host::http
