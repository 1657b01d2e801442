// Parse + walk of user.getTopTracks-shaped replies: ours against pugixml doing the same reads.
// After the runs a line per size gives ours/pugixml in bytes per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include "lastfm/xml_reader.h"

#ifdef MXD_HAVE_PUGIXML
#include <pugixml.hpp>
#endif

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

unsigned first_byte(std::string_view s) {
    return s.empty() ? 0u : static_cast<unsigned char>(s[0]);
}

void BM_parse_walk_ours(benchmark::State& state) {
    namespace xml = mxd::xml;
    const auto tracks = static_cast<std::size_t>(state.range(0));
    const std::string& text = reply(tracks);
    for (auto _ : state) {
        const xml::node lfm = xml::parse_document(text, "lfm");
        const xml::node list = xml::child(lfm, "toptracks");
        std::size_t cursor = 0, seen = 0;
        unsigned sum = 0;
        for (xml::node t = xml::child(list, "track", cursor); !xml::is_empty(t);
             t = xml::child(list, "track", cursor)) {
            sum += first_byte(xml::first_text(xml::child(t, "name")).value_or(""));
            sum += first_byte(
                xml::first_text(xml::child(xml::child(t, "artist"), "name")).value_or(""));
            sum += first_byte(xml::first_text(xml::child(t, "playcount")).value_or(""));
            ++seen;
        }
        benchmark::DoNotOptimize(sum);
        if (seen != tracks) state.SkipWithError("wrong track count");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_parse_walk_ours)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

#ifdef MXD_HAVE_PUGIXML
unsigned first_byte(const char* s) {
    return static_cast<unsigned char>(*s);
}

void BM_parse_walk_pugixml(benchmark::State& state) {
    const auto tracks = static_cast<std::size_t>(state.range(0));
    const std::string& text = reply(tracks);
    for (auto _ : state) {
        pugi::xml_document doc;
        doc.load_buffer(text.data(), text.size());
        const pugi::xml_node list = doc.child("lfm").child("toptracks");
        std::size_t seen = 0;
        unsigned sum = 0;
        for (const pugi::xml_node t : list.children("track")) {
            sum += first_byte(t.child_value("name"));
            sum += first_byte(t.child("artist").child_value("name"));
            sum += first_byte(t.child_value("playcount"));
            ++seen;
        }
        benchmark::DoNotOptimize(sum);
        if (seen != tracks) state.SkipWithError("wrong track count");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_parse_walk_pugixml)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
#endif

// Prints the usual table, then ours/pugixml per size from the bytes-per-second counters.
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
            const auto theirs = by_name.find("BM_parse_walk_pugixml");
            if (ours == by_name.end() || theirs == by_name.end() || theirs->second <= 0) continue;
            std::printf("ratio ours/pugixml %s tracks: %.2fx (%.0f against %.0f MiB/s)\n",
                        size.substr(1).c_str(), ours->second / theirs->second,
                        ours->second / 1048576.0, theirs->second / 1048576.0);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> speeds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
