/*
 * Turns a chosen fault into what goes over the wire, in two stages. answer_with_fault() comes
 * first: it either fills the response with a replacement and returns true, or returns false, after
 * a wait for delay and hold, because the normal reply is still needed. send_reply() then sends
 * that reply whole, altered or damaged. Large and broken bodies use httplib content providers,
 * which run after these functions have returned and are called again with a growing offset until
 * the announced length is reached or one returns false. Waits go through the shared lifetime, so a
 * stop ends them early.
 */
#include "fault_replies.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "connection_socket.h"

namespace mxd::standin {

namespace {

using namespace std::chrono_literals;

constexpr size_t default_big_bytes = 50u * 1024 * 1024;
constexpr size_t deep_levels = 1000000;
constexpr auto default_stall = 60s;
constexpr std::string_view declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// A body of repeated texts, produced as it is sent so that 50 MB cost no memory.
struct segment {
    std::string text;
    size_t times = 1;
};

// Announces the exact total length up front and lets the provider find, for each offset, the
// segment and the place in its text to go on from. No state is kept between calls: the offset
// alone decides what is sent.
void set_segmented_content(httplib::Response& res, std::vector<segment> segments) {
    // The provider outlives this call, so it shares ownership of the segments instead of referring
    // to the parameter.
    auto parts = std::make_shared<std::vector<segment>>(std::move(segments));
    size_t total = 0;
    for (const auto& s : *parts) total += s.text.size() * s.times;
    res.set_content_provider(
        total, "text/xml; charset=utf-8",
        [parts](size_t offset, size_t length, httplib::DataSink& sink) {
            size_t base = 0;
            for (const auto& s : *parts) {
                size_t size = s.text.size() * s.times;
                // Also skips a segment of size 0 (empty text or zero times), so the modulo below
                // never divides by zero.
                if (offset >= base + size) {
                    base += size;
                    continue;
                }
                size_t within = offset - base;
                // A chunk stops at the end of its segment, at the length asked for or at 64 KiB,
                // whichever comes first; the next call goes on from there.
                size_t wanted = std::min({size - within, length, size_t{64 * 1024}});
                // Resumes inside a repetition. With a 10-byte first segment and then "abc" four
                // times, offset 15 gives within 5 and pos 2, so the chunk is "c", "abc", "abc":
                // the 7 bytes left.
                size_t pos = within % s.text.size();
                std::string chunk;
                chunk.reserve(wanted);
                while (chunk.size() < wanted) {
                    size_t n = std::min(s.text.size() - pos, wanted - chunk.size());
                    chunk.append(s.text, pos, n);
                    pos = 0;
                }
                return sink.write(chunk.data(), chunk.size());
            }
            // Reached only with an offset at or past the total; there is nothing left to send.
            return false;
        });
}

void set_big_reply(httplib::Response& res, size_t bytes) {
    std::string head =
        std::string(declaration) +
        "<lfm status=\"ok\">\n<toptracks user=\"big\" page=\"1\" perPage=\"1000000\" "
        "totalPages=\"1\" total=\"1000000\">\n";
    std::string track =
        "<track rank=\"1\">\n<name>Endless Track</name>\n<playcount>1</playcount>\n<mbid/>\n"
        "<artist>\n<name>Endless Artist</name>\n<mbid/>\n</artist>\n</track>\n";
    // The list never ends: no closing tags after the last track.
    size_t tracks = (std::max(bytes, head.size()) - head.size() + track.size() - 1) / track.size();
    set_segmented_content(res, {{head}, {track, tracks}});
}

// Each start tag padded to 16 bytes: as dense as a reply may be and still be read.
void set_deep_reply(httplib::Response& res) {
    set_segmented_content(res, {{std::string(declaration) + "<lfm status=\"ok\">\n"},
                                {"<e>" + std::string(13, ' '), deep_levels},
                                {"</e>", deep_levels},
                                {"\n</lfm>"}});
}

// A paged reply that claims far more pages than it has: every totalPages value becomes 100000.
void claim_many_pages(std::string& body) {
    static constexpr std::string_view name = "totalPages=\"";
    // After a replacement the search resumes at the new value, past the attribute name, so no
    // attribute is handled twice.
    for (size_t at = body.find(name); at != std::string::npos; at = body.find(name, at)) {
        at += name.size();
        size_t end = body.find('"', at);
        if (end == std::string::npos) return;
        body.replace(at, end - at, "100000");
    }
}

// Sends the client back to the target it asked for. Both redirect kinds use this same reply;
// whether the repeated request is redirected again is decided in fault_store::take().
void set_redirect(const httplib::Request& req, httplib::Response& res) {
    std::string host = req.get_header_value("Host");
    // Without a Host header, the address the request arrived on serves instead.
    if (host.empty()) host = req.local_addr + ":" + std::to_string(req.local_port);
    res.set_redirect("http://" + host + req.target, 302);
}

// Shuts the socket under the server, then leaves a reply that cannot complete: one byte is
// announced and the provider refuses to deliver it. That second part also applies when the socket
// was not found.
void drop_connection(const httplib::Request& req, httplib::Response& res) {
    int fd = connection_socket(req.local_port, req.remote_port);
    if (fd >= 0)
        shut_connection(fd);
    else
        std::fprintf(stderr, "lastfm-standin: drop: connection socket not found\n");
    // Whatever is left of the connection is closed, not answered.
    res.set_content_provider(1, "text/plain",
                             [](size_t, size_t, httplib::DataSink&) { return false; });
}

// Waits until the time is over (true), or the client has given up or the stand-in stops (false).
bool wait_for_client(const httplib::Request& req, std::chrono::milliseconds length,
                     lifetime& life) {
    // Without a descriptor the client's leaving goes unnoticed, and the wait ends only by time or
    // by a stop.
    int fd = connection_socket(req.local_port, req.remote_port);
    auto end = lifetime::clock::now() + length;
    while (lifetime::clock::now() < end) {
        if (fd >= 0 && peer_closed(fd)) return false;
        // Sleeps in slices of at most 100 ms, so that a closed connection is noticed soon; a wait
        // of 250 ms takes about 100, 100 and 50.
        if (!life.sleep_for(std::min<lifetime::clock::duration>(100ms, end - lifetime::clock::now())))
            return false;
    }
    return true;
}

void stall(const httplib::Request& req, std::chrono::milliseconds length, lifetime& life) {
    // The result does not matter here: the provider ends the reply however the wait ended.
    wait_for_client(req, length, life);
}

}  // namespace

bool answer_with_fault(const fault_spec& fault, const httplib::Request& req, httplib::Response& res,
                       lifetime& life, unsigned releases_at_arrival) {
    switch (fault.kind) {
        case fault_kind::delay:
            // A stop cuts the delay short, and the normal reply still follows.
            life.sleep_for(std::chrono::milliseconds(fault.ms));
            return false;
        case fault_kind::hold:
            // Compares against the count taken at arrival, so a release between arrival and this
            // call is not missed.
            life.hold(releases_at_arrival);
            return false;
        case fault_kind::stall:
        case fault_kind::truncate:
        case fault_kind::drip:
            // Nothing happens yet; send_reply() has to be given the same fault to damage the
            // reply.
            return false;
        case fault_kind::drop:
            drop_connection(req, res);
            return true;
        case fault_kind::http500:
            res.status = 500;
            res.set_content(
                "<!DOCTYPE html>\n<html><head><title>500 Internal Server Error</title></head>\n"
                "<body><h1>Internal Server Error</h1><p>The server encountered an internal "
                "error.</p></body></html>\n",
                "text/html; charset=utf-8");
            return true;
        case fault_kind::redirect:
        case fault_kind::redirect_loop:
            set_redirect(req, res);
            return true;
        case fault_kind::big:
            set_big_reply(res, fault.bytes ? fault.bytes : default_big_bytes);
            return true;
        case fault_kind::deep:
            set_deep_reply(res);
            return true;
        case fault_kind::notxml:
            res.set_content("Service temporarily unavailable. Please try again later.\n",
                            "text/plain; charset=utf-8");
            return true;
        case fault_kind::many_pages:
            return false;
    }
    // Every listed kind returns above; this covers a value outside the enumeration.
    return false;
}

// A null fault means a plain reply. The providers keep req and life by reference, so both must
// live until the body has been sent or given up.
void send_reply(const fault_spec* fault, reply r, const httplib::Request& req,
                httplib::Response& res, lifetime& life) {
    res.status = r.status;
    if (fault && fault->kind == fault_kind::many_pages) claim_many_pages(r.body);
    bool damaged = fault && (fault->kind == fault_kind::stall ||
                             fault->kind == fault_kind::truncate || fault->kind == fault_kind::drip);
    if (!damaged) {
        res.set_content(std::move(r.body), r.content_type);
        return;
    }
    // Shared with the provider, which reads the body after r is gone.
    auto body = std::make_shared<std::string>(std::move(r.body));
    if (fault->kind == fault_kind::drip) {
        auto gap = std::chrono::milliseconds(fault->ms > 0 ? fault->ms : 500);
        res.set_content_provider(
            body->size(), r.content_type,
            [body, gap, &req, &life](size_t offset, size_t, httplib::DataSink& sink) {
                // The first byte goes out at once and each later one after a gap, so 10 bytes at
                // 500 ms take about 4.5 seconds. A client that left or a stop ends the reply
                // midway.
                if (offset > 0 && !wait_for_client(req, gap, life)) return false;
                return sink.write(body->data() + offset, 1);
            });
        return;
    }
    size_t half = body->size() / 2;
    bool stalls = fault->kind == fault_kind::stall;
    auto length = fault->ms > 0 ? std::chrono::milliseconds(fault->ms) : default_stall;
    // The header announces the whole body; the connection ends after half of it.
    res.set_content_provider(
        body->size(), r.content_type,
        [body, half, stalls, length, &req, &life](size_t offset, size_t, httplib::DataSink& sink) {
            // The first call sends the half, the next arrives with offset == half and ends the
            // reply. Of 101 bytes, 50 are sent while 101 stay announced.
            if (offset < half) return sink.write(body->data() + offset, half - offset);
            if (stalls) stall(req, length, life);
            return false;
        });
}

}  // namespace mxd::standin
