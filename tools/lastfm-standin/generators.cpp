/*
 * Builds loved tracks and similar-track lists from an index or a count alone, so that equal
 * arguments give equal text.
 */
#include "generators.h"

#include "replies.h"

namespace mxd::standin {

std::string generated_loved_track(size_t i) {
    std::string title = "Loved Track " + std::to_string(i + 1);
    std::string artist = "Artist " + std::to_string(i % 50 + 1);
    // Newest first, one minute apart, as the service orders loved tracks.
    std::string uts = std::to_string(1700000000 - 60 * static_cast<long long>(i));
    return "<track>\n<name>" + title + "</name>\n<mbid/>\n<date uts=\"" + uts + "\"/>\n" +
           "<artist>\n<name>" + artist + "</name>\n<mbid/>\n</artist>\n</track>";
}

std::string synthetic_similar_tracks(std::string_view artist, std::string_view track,
                                     unsigned count) {
    std::string out = "<similartracks track=\"" + xml_escape(track) + "\" artist=\"" +
                      xml_escape(artist) + "\">\n";
    // Dividing by count + 1 keeps the last match above 0: a count of 4 gives 0.8, 0.6, 0.4 and
    // 0.2, with play counts from 4000 down to 1000.
    for (unsigned i = 1; i <= count; ++i) {
        std::string n = "/" + std::to_string(i);
        // match falls from 1 towards 0 in reply order, as the service sorts by it.
        std::string match = std::to_string(1.0 - static_cast<double>(i) / (count + 1));
        out += "<track>\n<name>" + xml_escape(track) + n + "</name>\n<playcount>" +
               std::to_string(1000 * (count - i + 1)) + "</playcount>\n<match>" + match +
               "</match>\n<duration>200000</duration>\n<artist>\n<name>" + xml_escape(artist) + n +
               "</name>\n<mbid/>\n</artist>\n</track>\n";
    }
    out += "</similartracks>\n";
    return out;
}

}  // namespace mxd::standin
