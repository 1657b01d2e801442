// A test host with a small library described row by row, and the index built from it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "matching/library_index.h"
#include "sdk/module/cfg_var.h"
#include "settings.h"
#include "support/test_host.h"

namespace mxd::test {

struct library_row {
    library_row() = default;
    library_row(std::string path_, std::string title_, std::string artist_, unsigned kbps_ = 128,
                double seconds_ = 200, std::string album_ = "", std::string date_ = "",
                std::optional<std::string> tracknumber_ = std::nullopt)
        : path(std::move(path_)), title(std::move(title_)), artist(std::move(artist_)),
          kbps(kbps_), seconds(seconds_), album(std::move(album_)), date(std::move(date_)),
          tracknumber(std::move(tracknumber_)) {}

    std::string path;
    std::string title;
    std::string artist;
    unsigned kbps = 128;  // the file size is chosen so that the index computes exactly this
    double seconds = 200;
    std::string album;
    std::string date;
    std::optional<std::string> tracknumber;  // nullopt: no field
};

inline track_spec spec_of(const library_row& r) {
    track_spec s;
    s.path = r.path;
    s.length = r.seconds;
    s.size = static_cast<uint64_t>(r.kbps * r.seconds * 125);  // kbit/s * s * 1000 / 8
    if (!r.title.empty()) s.tags.emplace_back("title", r.title);
    if (!r.artist.empty()) s.tags.emplace_back("artist", r.artist);
    if (!r.album.empty()) s.tags.emplace_back("album", r.album);
    if (!r.date.empty()) s.tags.emplace_back("date", r.date);
    if (r.tracknumber) s.tags.emplace_back("tracknumber", *r.tracknumber);
    return s;
}

inline std::vector<std::string> texts_of(const text_list& list) {
    std::vector<std::string> out;
    for (size_t i = 0; i < list.size(); ++i) out.emplace_back(list[i]);
    return out;
}

class library_fixture : public ::testing::Test {
protected:
    void TearDown() override {
        cfg_partial_title_matches = false;
        cfg_path_preference = "";
        cfg_track_preference = 1;
        cfg_output_unmatched = false;
    }

    void add(const std::vector<library_row>& rows) {
        for (const auto& r : rows) host.add_track(spec_of(r));
    }
    library_index build(bool by_artist = false) {
        library_index index;
        index.handles = host.all_tracks();
        build_library_index(index, by_artist);
        return index;
    }
    // Where the track with this path stands in the index; the index size when it is not there.
    static size_t position_of(const library_index& index, const std::string& path) {
        for (size_t i = 0; i < index.size(); ++i)
            if (index.handles[i]->get_location() == path) return i;
        return index.size();
    }

    test_host host;
};

}  // namespace mxd::test
