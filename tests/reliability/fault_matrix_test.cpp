// Every fault the stand-in can inject, on every kind of request the module makes, through the
// real host: the program neither crashes nor hangs, ends with the outcome the unfaulted part of
// the work gives, and says so in its exit code. A faulted run follows an unfaulted one, so a
// playlist that no usable reply reached is the earlier one, kept. One test per fault kind walks
// the table of requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "reliability/support/module_requests.h"
#include "reliability/support/tour.h"

namespace mxd::reliability {
namespace {

using namespace std::chrono_literals;

enum class outcome { full, partial, kept, nothing, endless_track };

outcome expected_outcome(const std::string& kind, const feed_request& c) {
    if (kind == "delay" || kind == "redirect") return outcome::full;
    if (kind == "stall" || kind == "truncate") return outcome::partial;
    if (kind == "big" && c.reads_toptracks) return outcome::endless_track;
    // An "ok" reply without the items asked for is the service's answer: nothing.
    if (kind == "big" || kind == "deep" || !*c.playlist) return outcome::nothing;
    return outcome::kept;  // drop, http500, redirect-loop, notxml: no usable reply
}

// The exit code: 1 when the job got no usable reply (the playlist is kept), 3 when it finished
// although a request failed; the preferences page's Apply has no playlist to keep.
int expected_exit(outcome o, bool kept, const feed_request& c) {
    if (!*c.playlist) return 0;
    switch (o) {
        case outcome::kept:
            return 1;
        case outcome::partial:
            return kept ? 1 : 3;
        default:
            return 0;
    }
}

// The signed calls of a love: the failure reason printed, or null for success, and whether the
// service holds the love afterwards.
struct signed_expectation {
    const char* kind;
    const char* session_fault_line;
    bool session_fault_loved;
    const char* write_fault_line;
    bool write_fault_loved;
    // The write may also end either way, as long as what is printed is what happened.
    bool write_either = false;
};

constexpr const char* cut_session = "error: Invalid session key - Please re-authenticate";
constexpr const char* empty_session = "authentication failed: empty reply";

const signed_expectation signed_expectations[] = {
    {"delay", nullptr, true, nullptr, true},
    // Half a session reply has no whole key; the service then refuses the write. Half a write
    // reply is no reply, though the service took the love.
    {"stall", cut_session, false, "empty reply", true},
    {"truncate", cut_session, false, "empty reply", true},
    // The write goes over the session's reused connection; when that closes without a reply,
    // libcurl may send the request again on a new one (the love is then made) or give up.
    {"drop", empty_session, false, "empty reply", false, true},
    {"http500", empty_session, false, "empty reply", false},
    // A signed call follows no redirect (its token, signature and session key would go with it):
    // the request fails as one without a reply.
    {"redirect", empty_session, false, "empty reply", false},
    {"redirect-loop", empty_session, false, "empty reply", false},
    // These replies carry status="ok": a session without a key, a write the client must take
    // as done although the service never saw it.
    {"big", cut_session, false, nullptr, false},
    {"deep", cut_session, false, nullptr, false},
    {"notxml", empty_session, false, "empty reply", false},
};

std::string fault_spec(const std::string& kind, const std::string& method) {
    // ms: how long a delay or a stall lasts before the stand-in goes on or gives up.
    return "kind=" + kind + "&method=" + method + "&count=1&ms=300";
}

std::optional<std::vector<std::string>> top_tags(tour& t) {
    auto r = t.host({"settings"});
    if (r.exit_code != 0) return std::nullopt;
    for (const auto& line : e2e::lines_of(r.out)) {
        const std::string head = "cfg_top_tags: '";
        if (line.rfind(head, 0) != 0 || line.back() != '\'') continue;
        std::string text = line.substr(head.size(), line.size() - head.size() - 1);
        std::vector<std::string> tags;
        for (size_t start = 0; !text.empty() && start <= text.size();) {
            size_t bar = std::min(text.find('|', start), text.size());
            tags.push_back(text.substr(start, bar - start));
            start = bar + 1;
        }
        return tags;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> result_of(tour& t, const feed_request& c) {
    return *c.playlist ? t.playlist(c.playlist) : top_tags(t);
}

size_t requests_for(tour& t, const std::string& method) {
    auto log = t.standin().log();
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const std::string& l) {
        return l.find("method=" + method + "&") != std::string::npos ||
               l.find("method=" + method + " ") != std::string::npos;
    }));
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& i : items) text += "\n  " + i;
    return text.empty() ? " (none)" : text;
}

// A fault kind on a slice of the request table (the 50 MiB reply of "big" takes seconds per
// request, so each kind's table is walked in two tests).
struct fault_part {
    const char* kind;
    size_t first, end;  // of feed_requests()
    bool signed_calls;
};

void PrintTo(const fault_part& p, std::ostream* os) {
    *os << p.kind << " on requests " << p.first + 1 << " to " << p.end
        << (p.signed_calls ? " and the signed calls" : "");
}

class FaultMatrix : public ::testing::TestWithParam<fault_part> {};

TEST_P(FaultMatrix, EveryRequestEndsWithTheUnfaultedPart) {
    const std::string kind = GetParam().kind;
    tour t;
    const std::vector<feed_request> cases(feed_requests().begin() + GetParam().first,
                                          feed_requests().begin() + GetParam().end);

    std::vector<std::vector<std::string>> full;
    for (const auto& c : cases) {
        auto r = t.host(c.command);
        ASSERT_EQ(r.exit_code, 0) << c.method << ": " << r.err;
        auto got = result_of(t, c);
        ASSERT_TRUE(got && !got->empty()) << c.method << " gives nothing even without a fault";
        full.push_back(*got);
    }

    double longest_ms = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const feed_request& c = cases[i];
        SCOPED_TRACE(kind + " on " + c.method);
        t.standin().clear_faults();
        t.standin().clear_log();
        ASSERT_TRUE(t.standin().fault(fault_spec(kind, c.method)));
        auto start = std::chrono::steady_clock::now();
        auto r = t.host(c.command, "", 20s);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                              start).count();
        longest_ms = std::max(longest_ms, ms);
        ASSERT_FALSE(r.timed_out) << "still running after 20 s";
        // The fault was met: a redirect is asked for twice, a delay makes the run wait.
        EXPECT_GE(requests_for(t, c.method), kind == "redirect" ? 2u : 1u);
        if (kind == "delay") {
            EXPECT_GE(ms, 300.0);
        }

        auto got = result_of(t, c);
        ASSERT_TRUE(got) << "no outcome to read: the playlist or the settings are missing";
        const outcome expected = expected_outcome(kind, c);
        // A reply cut before its first item is no usable reply either.
        const bool kept = r.err.find("is left as it was") != std::string::npos;
        EXPECT_EQ(r.exit_code, expected_exit(expected, kept, c)) << r.err;
        // Whatever failed is told in one line.
        const bool told = r.err.find("requests: ") != std::string::npos ||
                          r.err.find("downloads failed: ") != std::string::npos;
        EXPECT_EQ(told, r.exit_code == 3 || expected == outcome::kept ||
                            (expected == outcome::partial && *c.playlist))
            << r.err;
        switch (expected) {
            case outcome::full:
            case outcome::kept:
                EXPECT_EQ(*got, full[i]);
                break;
            case outcome::nothing:
                EXPECT_TRUE(got->empty()) << joined(*got);
                break;
            case outcome::endless_track:
                EXPECT_EQ(*got, std::vector<std::string>{endless_path});
                break;
            case outcome::partial:
                ASSERT_LE(got->size(), full[i].size()) << joined(*got);
                if (c.partial == partial_shape::prefix) {
                    EXPECT_TRUE(std::equal(got->begin(), got->end(), full[i].begin()))
                        << "not the start of the full result:" << joined(*got);
                } else {
                    for (const auto& item : *got)
                        EXPECT_NE(std::find(full[i].begin(), full[i].end(), item), full[i].end())
                            << item;
                }
                // A stall that ends sends what a truncated reply sends.
                if (kind == "stall") {
                    t.standin().clear_faults();
                    ASSERT_TRUE(t.standin().fault(fault_spec("truncate", c.method)));
                    ASSERT_EQ(t.host(c.command).exit_code, r.exit_code);
                    EXPECT_EQ(result_of(t, c), got);
                }
                break;
        }
    }

    std::printf("[ figures  ] fault %s: %zu feed requests, longest run %.0f ms\n", kind.c_str(),
                cases.size(), longest_ms);
    if (!GetParam().signed_calls) return;

    const signed_expectation* expect = nullptr;
    for (const auto& e : signed_expectations)
        if (kind == e.kind) expect = &e;
    ASSERT_NE(expect, nullptr);
    const std::string title = "'Golden Garden' by 'Velvet Static'";
    const std::string selection = selected_track;
    struct signed_case {
        const char* method;
        const char* line;
        bool loved;
        bool either;
    };
    const std::string success = "foo_mixdrift: successfully loved " + title;
    for (const signed_case& s :
         {signed_case{"auth.getMobileSession", expect->session_fault_line,
                      expect->session_fault_loved, false},
          signed_case{"track.love", expect->write_fault_line, expect->write_fault_loved,
                      expect->write_either}}) {
        SCOPED_TRACE(kind + " on " + s.method);
        t.standin().clear_faults();
        ASSERT_EQ(t.host({"context", "Last.fm Unlove Track", "--select", selection}).exit_code, 0);
        ASSERT_TRUE(t.standin().loved(t.setup().user).empty());
        ASSERT_TRUE(t.standin().fault(fault_spec(kind, s.method)));
        auto r = t.host({"context", "Last.fm Love Track", "--select", selection}, "", 20s);
        ASSERT_FALSE(r.timed_out);
        // The module's lines; the host's own line, when a request failed, is looked at apart.
        std::vector<std::string> lines, host_lines;
        for (auto& l : e2e::lines_of(r.err))
            (l.rfind("mixdrift-host: ", 0) == 0 ? host_lines : lines).push_back(l);
        bool succeeded = lines == std::vector<std::string>{success};
        EXPECT_EQ(r.exit_code, succeeded ? 0 : 1) << r.err;
        // Big and deep replies carry status="ok": the host sees no failure of their own, only
        // the refused write that follows a session reply without a key.
        EXPECT_EQ(host_lines.size(), succeeded ? 0u : 1u) << r.err;
        if (s.either && succeeded) {
            EXPECT_EQ(t.standin().loved(t.setup().user).size(), 1u);
            continue;
        }
        if (s.line) {
            EXPECT_EQ(lines, (std::vector<std::string>{
                                 "foo_mixdrift: failed to love track: " + std::string(s.line),
                                 "foo_mixdrift: failed to love " + title}));
        } else {
            EXPECT_TRUE(succeeded) << r.err;
        }
        EXPECT_EQ(t.standin().loved(t.setup().user).size(), s.loved ? 1u : 0u);
    }
}

std::vector<fault_part> fault_parts() {
    const size_t n = feed_requests().size();
    std::vector<fault_part> parts;
    for (const char* kind : {"delay", "stall", "truncate", "drop", "http500", "redirect",
                             "redirect-loop", "big", "deep", "notxml"}) {
        parts.push_back({kind, 0, n / 2, false});
        parts.push_back({kind, n / 2, n, true});
    }
    return parts;
}

std::string part_name(const ::testing::TestParamInfo<fault_part>& info) {
    std::string name = info.param.kind;
    std::replace(name.begin(), name.end(), '-', '_');
    name += "_requests_" + std::to_string(info.param.first + 1) + "_to_" +
            std::to_string(info.param.end);
    return info.param.signed_calls ? name + "_and_signed_calls" : name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, FaultMatrix, ::testing::ValuesIn(fault_parts()), part_name);

}  // namespace
}  // namespace mxd::reliability
