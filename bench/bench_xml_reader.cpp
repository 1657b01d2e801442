// Parse + walk of user.getTopTracks-shaped replies: ours against pugixml and RapidXML doing the
// same reads on the same text, each on a warm heap (freed memory stays with the process, and one
// untimed parse comes first), so no side pays for the kernel's page faults. Then the peak memory
// each reader takes per MB of text (the text itself not counted), also for texts of nothing but
// empty or nested elements at the densest the reader accepts and of bare empty elements, which it
// refuses (4 MiB; 64 MiB, the largest reply the host accepts, with MXD_BENCH_LARGE=1). After the
// runs a line per size gives the ratios. The table's ratio comes from BM_parse_walk_paired, which
// times ours and pugixml in alternating rounds (bench/support/paired_rounds.h).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/paired_rounds.h"
#include "bench/support/ratio_main.h"
#include "lastfm/xml_reader.h"

#ifdef MXD_HAVE_PUGIXML
#include <pugixml.hpp>
#endif
#ifdef MXD_HAVE_RAPIDXML
#include <rapidxml/rapidxml.hpp>
#endif

// Every allocation of the program is counted, so a reader's peak is what it held at most.
namespace {

std::atomic<std::size_t> live_bytes{0}, peak_bytes{0};

void* counted_alloc(std::size_t n) {
    // A header in front of the block remembers its size (16 bytes keep the alignment).
    auto* p = static_cast<unsigned char*>(std::malloc(n + 16));
    if (!p) return nullptr;
    *reinterpret_cast<std::size_t*>(p) = n;
    const std::size_t now = live_bytes.fetch_add(n, std::memory_order_relaxed) + n;
    std::size_t peak = peak_bytes.load(std::memory_order_relaxed);
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
    return p + 16;
}

// Not inlined: seen through, the free() of a block from the replaced operator new looks to the
// compiler like a mismatched pair.
[[gnu::noinline]] void counted_free(void* block) noexcept {
    if (!block) return;
    auto* p = static_cast<unsigned char*>(block) - 16;
    live_bytes.fetch_sub(*reinterpret_cast<std::size_t*>(p), std::memory_order_relaxed);
    std::free(p);
}

// Bytes held at most by work() beyond what was held before it.
template <class Work>
std::size_t peak_of(Work work) {
    const std::size_t before = live_bytes.load();
    peak_bytes.store(before);
    work();
    return peak_bytes.load() - before;
}

}  // namespace

void* operator new(std::size_t n) {
    if (void* p = counted_alloc(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = counted_alloc(n)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

namespace {

std::string make_top_tracks_reply(std::size_t tracks) {
    static const char* const titles[] = {"Rock &amp; Roll Ain&#8217;t Noise Pollution",
                                         "Caf\xC3\xA9 del Mar",
                                         "\xE5\x9C\xB0\xE7\x8D\x84\xE5\x85\x88\xE7\x94\x9F",
                                         "Don&#8217;t Stop",
                                         "Hopp\xC3\xADpolla",
                                         "Midnight City"};
    static const char* const artists[] = {
        "Earth, Wind &amp; Fire",
        "Sigur R\xC3\xB3s",
        "M83",
        "Perfume",
        "\xE7\x9B\xB8\xE5\xAF\xBE\xE6\x80\xA7\xE7\x90\x86\xE8\xAB\x96",
        "Simon &amp; Garfunkel",
        "Fleetwood Mac"};
    const std::string n = std::to_string(tracks);
    std::string s =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\">\n<toptracks user=\"RJ\" "
        "type=\"overall\" page=\"1\" perPage=\"" +
        n + "\" totalPages=\"1\" total=\"" + n + "\">\n";
    for (std::size_t i = 0; i < tracks; ++i) {
        const std::string rank = std::to_string(i + 1);
        const std::string title =
            std::string(titles[i % 6]) + (i % 3 == 0 ? "" : " (Part " + rank + ")");
        const std::string artist =
            std::string(artists[i % 7]) + (i % 5 == 0 ? "" : " " + std::to_string(i % 97));
        const std::string image =
            "https://lastfm.freetls.fastly.net/i/u/" + std::to_string(100000 + i * 37) + ".png";
        s += "  <track rank=\"" + rank + "\">\n";
        s += "    <name>" + title + "</name>\n";
        s += "    <duration>" + std::to_string(120 + i % 300) + "</duration>\n";
        s += "    <playcount>" + std::to_string(100000 - i * 3) + "</playcount>\n";
        s += "    <mbid>" + std::string(i % 4 == 0 ? "" : "0e2c8ec0-8fd3-4b58-9c6a-") +
             std::to_string(100000000000 + i) + "</mbid>\n";
        s += "    <url>https://www.last.fm/music/Artist+" + std::to_string(i % 97) + "/_/Track+" +
             rank + "</url>\n";
        s += "    <streamable fulltrack=\"0\">0</streamable>\n";
        s += "    <artist>\n      <name>" + artist + "</name>\n";
        s += "      <mbid>79239441-bfd5-4981-a70c-" + std::to_string(550000000000 + i % 97) +
             "</mbid>\n";
        s += "      <url>https://www.last.fm/music/Artist+" + std::to_string(i % 97) +
             "</url>\n    </artist>\n";
        for (const char* size : {"small", "medium", "large", "extralarge"}) {
            s += "    <image size=\"" + std::string(size) + "\">" + image + "</image>\n";
        }
        s += "  </track>\n";
    }
    s += "</toptracks>\n</lfm>\n";
    return s;
}

const std::string& reply(std::size_t tracks) {
    static std::map<std::size_t, std::string> cache;
    auto& text = cache[tracks];
    if (text.empty()) text = make_top_tracks_reply(tracks);
    return text;
}

// Texts of nothing but one small item repeated to `bytes`: empty or nested elements padded to 16
// bytes each (the densest the reader accepts), or bare empty elements of 4 bytes (refused).
std::string dense_text(std::string_view kind, std::size_t bytes) {
    std::string text = "<r>";
    text.reserve(bytes + 64);
    if (kind != "nested") {
        const std::string item = kind == "bare" ? "<a/>" : "<a/>" + std::string(12, ' ');
        while (text.size() + item.size() + 4 <= bytes) text += item;
        text += "</r>";
    } else {  // cut at the end: every element is open when the text ends
        const std::string item = "<a>" + std::string(13, ' ');
        while (text.size() + item.size() <= bytes) text += item;
    }
    return text;
}

std::size_t dense_bytes() {
    const char* large = std::getenv("MXD_BENCH_LARGE");
    return large && std::string(large) == "1" ? 64u << 20 : 4u << 20;
}

unsigned first_byte(std::string_view s) {
    return s.empty() ? 0u : static_cast<unsigned char>(s[0]);
}

// The reads of every reader: each track's name, artist name and play count.
unsigned walk_ours(const std::string& text, std::size_t& seen) {
    namespace xml = mxd::xml;
    const xml::node lfm = xml::parse_document(text, "lfm");
    const xml::node list = xml::child(lfm, "toptracks");
    std::size_t cursor = 0;
    unsigned sum = 0;
    seen = 0;
    for (xml::node t = xml::child(list, "track", cursor); !xml::is_empty(t);
         t = xml::child(list, "track", cursor)) {
        sum += first_byte(xml::first_text(xml::child(t, "name")).value_or(""));
        sum +=
            first_byte(xml::first_text(xml::child(xml::child(t, "artist"), "name")).value_or(""));
        sum += first_byte(xml::first_text(xml::child(t, "playcount")).value_or(""));
        ++seen;
    }
    return sum;
}

#ifdef MXD_HAVE_PUGIXML
unsigned first_byte(const char* s) {
    return static_cast<unsigned char>(*s);
}

unsigned walk_pugixml(const std::string& text, std::size_t& seen) {
    pugi::xml_document doc;
    doc.load_buffer(text.data(), text.size());
    const pugi::xml_node list = doc.child("lfm").child("toptracks");
    unsigned sum = 0;
    seen = 0;
    for (const pugi::xml_node t : list.children("track")) {
        sum += first_byte(t.child_value("name"));
        sum += first_byte(t.child("artist").child_value("name"));
        sum += first_byte(t.child_value("playcount"));
        ++seen;
    }
    return sum;
}
#endif

#ifdef MXD_HAVE_RAPIDXML
unsigned first_value(const rapidxml::xml_node<>* n) {
    return n ? static_cast<unsigned char>(*n->value()) : 0u;
}

// RapidXML parses in place: it gets its own copy of the text, as the other two make one.
unsigned walk_rapidxml(const std::string& text, std::size_t& seen) {
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    auto doc = std::make_unique<rapidxml::xml_document<>>();
    doc->parse<0>(copy.get());
    unsigned sum = 0;
    seen = 0;
    const auto* lfm = doc->first_node("lfm");
    const auto* list = lfm ? lfm->first_node("toptracks") : nullptr;
    for (auto* t = list ? list->first_node("track") : nullptr; t; t = t->next_sibling("track")) {
        sum += first_value(t->first_node("name"));
        const auto* artist = t->first_node("artist");
        sum += first_value(artist ? artist->first_node("name") : nullptr);
        sum += first_value(t->first_node("playcount"));
        ++seen;
    }
    return sum;
}
#endif

using walk_fn = unsigned (*)(const std::string&, std::size_t&);

void parse_walk(benchmark::State& state, walk_fn walk) {
    const auto tracks = static_cast<std::size_t>(state.range(0));
    const std::string& text = reply(tracks);
    std::size_t seen = 0;
    benchmark::DoNotOptimize(walk(text, seen));  // warms the heap
    for (auto _ : state) {
        benchmark::DoNotOptimize(walk(text, seen));
        if (seen != tracks) state.SkipWithError("wrong track count");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

// Ours against pugixml in alternating rounds, each side parsing and walking the text the same
// number of times (enough for a few milliseconds): the table's ratio, as ours / pugixml time.
#ifdef MXD_HAVE_PUGIXML
void parse_walk_paired(benchmark::State& state) {
    const auto tracks = static_cast<std::size_t>(state.range(0));
    const std::string& text = reply(tracks);
    const std::size_t parses = std::max<std::size_t>(1, (4u << 20) / text.size());
    const int rounds = mxd::bench::rounds_for(101);
    bool wrong = false;
    const auto side = [&](walk_fn walk) {
        std::size_t seen = 0;
        benchmark::DoNotOptimize(walk(text, seen));  // warms the heap for this reader
        return [&, walk] {
            return mxd::bench::seconds_of([&] {
                for (std::size_t i = 0; i < parses; ++i) {
                    std::size_t n = 0;
                    benchmark::DoNotOptimize(walk(text, n));
                    wrong |= n != tracks;
                }
            });
        };
    };
    auto ours = side(walk_ours);
    auto reference = side(walk_pugixml);
    for (auto _ : state) {
        const auto f = mxd::bench::run_paired(state, rounds, ours, reference);
        state.counters["ours_mb_s"] = static_cast<double>(text.size() * parses) / f.ours / 1e6;
        state.counters["reference_mb_s"] =
            static_cast<double>(text.size() * parses) / f.reference / 1e6;
    }
    if (wrong) state.SkipWithError("wrong track count");
}
#endif

// Peak bytes per byte of text (the same as MB per MB), one parse and walk.
void peak_memory(benchmark::State& state, walk_fn walk, const std::string& text) {
    double per_mb = 0;
    for (auto _ : state) {
        std::size_t seen = 0;
        per_mb = static_cast<double>(peak_of([&] { benchmark::DoNotOptimize(walk(text, seen)); })) /
                 static_cast<double>(text.size());
    }
    state.counters["peak_per_mb"] = per_mb;
}

void register_all() {
    std::map<std::string, walk_fn> readers = {{"ours", walk_ours}};
#ifdef MXD_HAVE_PUGIXML
    readers["pugixml"] = walk_pugixml;
#endif
#ifdef MXD_HAVE_RAPIDXML
    readers["rapidxml"] = walk_rapidxml;
#endif
    for (const auto& [name, walk] : readers) {
        benchmark::RegisterBenchmark(("BM_parse_walk_" + name).c_str(),
                                     [walk = walk](benchmark::State& s) { parse_walk(s, walk); })
            ->Arg(1000)
            ->Arg(10000)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_peak_memory_" + name).c_str(),
                                     [walk = walk](benchmark::State& s) {
                                         peak_memory(s, walk, reply(10000));
                                     })
            ->Iterations(1);
    }
#ifdef MXD_HAVE_PUGIXML
    benchmark::RegisterBenchmark("BM_parse_walk_paired", parse_walk_paired)
        ->Arg(1000)
        ->Arg(10000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(1);
#endif
    // Ours only: the other readers have no bound and were never meant for such texts.
    for (const char* kind : {"empty", "nested", "bare"})
        benchmark::RegisterBenchmark((std::string("BM_peak_memory_dense_") + kind).c_str(),
                                     [kind](benchmark::State& s) {
                                         const std::string text = dense_text(kind, dense_bytes());
                                         peak_memory(
                                             s,
                                             [](const std::string& t, std::size_t& seen) {
                                                 seen = 0;
                                                 auto top = mxd::xml::parse_document(t, "r");
                                                 return static_cast<unsigned>(
                                                     mxd::xml::is_empty(top));
                                             },
                                             text);
                                     })
            ->Iterations(1);
}

// Prints the usual table, then ours against each other reader per size.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With repetitions the median stands for the benchmark, else its single run.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const auto found = run.counters.find("bytes_per_second");
            if (run.error_occurred || found == run.counters.end()) continue;
            if (!median && (run.run_type != Run::RT_Iteration || run.repetitions > 1)) continue;
            const std::string name = run.run_name.str();
            const auto slash = name.find('/');
            speeds_[name.substr(slash)][name.substr(0, slash)] = found->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [size, by_name] : speeds_) {
            const auto ours = by_name.find("BM_parse_walk_ours");
            if (ours == by_name.end()) continue;
            for (const char* other : {"pugixml", "rapidxml"}) {
                const auto theirs = by_name.find(std::string("BM_parse_walk_") + other);
                if (theirs == by_name.end() || theirs->second <= 0) continue;
                std::printf("ratio ours/%s %s tracks: %.2fx (%.0f against %.0f MiB/s)\n", other,
                            size.substr(1).c_str(), ours->second / theirs->second,
                            ours->second / 1048576.0, theirs->second / 1048576.0);
            }
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> speeds_;
};

}  // namespace

int main(int argc, char** argv) {
    // A warm heap for every reader: freed blocks, large ones too, stay with the process instead
    // of going back to the kernel and faulting in again at the next parse.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#ifdef MXD_HAVE_PUGIXML
    pugi::set_memory_management_functions(counted_alloc, counted_free);
#endif
    ratio_reporter reporter;
    return mxd::bench::run_repeated(argc, argv, register_all, reporter);
}
