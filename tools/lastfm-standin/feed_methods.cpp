/*
 * Answers the feed methods from a table that gives each one its key parameter, its not-found text
 * and the shape of its reply. handle() looks up the method, checks the API key, then the required
 * parameters, and last lets the shape choose between a fixture file, a generated reply and an
 * error. The object holds only references to the options and the fixtures, which must outlive it.
 */
#include "feed_methods.h"

#include <charconv>
#include <memory>

#include "generators.h"
#include "loved_pages.h"
#include "signature.h"

namespace mxd::standin {

namespace {

// How a reply is found: plain by key alone, per_period by key with the period as variant,
// loved_pages by cutting one page from a full list, similar_tracks by artist and track together.
enum class feed_shape { plain, per_period, loved_pages, similar_tracks };

struct feed_method {
    std::string_view name;
    std::string_view key_param;  // empty: the method has no key; its fixture is index.xml
    std::string_view not_found;
    feed_shape shape = feed_shape::plain;
};

constexpr std::string_view user_not_found = "User not found";
constexpr std::string_view artist_not_found = "The artist you supplied could not be found";

// An entry without a shape is plain. The name also serves as the fixture folder.
constexpr feed_method feed_table[] = {
    {"user.getTopTracks", "user", user_not_found, feed_shape::per_period},
    {"user.getLovedTracks", "user", user_not_found, feed_shape::loved_pages},
    {"user.getRecentTracks", "user", user_not_found},
    {"user.getFriends", "user", user_not_found},
    {"user.getNeighbours", "user", user_not_found},
    {"artist.getTopTracks", "artist", artist_not_found},
    {"artist.getSimilar", "artist", artist_not_found},
    {"track.getSimilar", "track", "Track not found", feed_shape::similar_tracks},
    {"tag.getTopTracks", "tag", "Tag not found"},
    {"tag.getTopTags", "", "Tag not found"},
};

// Gives 0 for an absent, malformed or too large number, so "10abc" counts as 0 and not 10.
// loved_page() replaces 0 with its default.
unsigned number_param(const params& p, const std::string& name) {
    std::string text = param_value(p, name);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size() ? value : 0;
}

reply fixture_reply(std::string text) {
    reply r;
    r.body = std::move(text);
    return r;
}

}  // namespace

// Signing keys are accepted here as well. With no feed keys configured, whatever is_hex32()
// accepts will do; once some are configured, only those and the signing keys pass.
bool feed_methods::known_key(const std::string& api_key) const {
    if (opts_.signing_keys.contains(api_key)) return true;
    return opts_.feed_keys.empty() ? is_hex32(api_key) : opts_.feed_keys.contains(api_key);
}

std::optional<reply> feed_methods::handle(std::string_view method, const params& p) const {
    const feed_method* m = nullptr;
    for (const auto& entry : feed_table)
        if (entry.name == method) m = &entry;
    // Returned before the API key is looked at, so an unknown method yields nullopt even with a
    // bad key.
    if (!m) return std::nullopt;
    if (!known_key(param_value(p, "api_key"))) return error_reply(lfm_error::invalid_api_key);

    std::string key = m->key_param.empty() ? "index" : param_value(p, std::string(m->key_param));
    std::string artist = param_value(p, "artist");
    // track.getSimilar needs both names, as its fixture is looked up by the pair.
    if (key.empty() || (m->shape == feed_shape::similar_tracks && artist.empty()))
        return error_reply(lfm_error::not_found);

    switch (m->shape) {
        case feed_shape::plain:
            if (auto text = fixtures_.find(method, key)) return fixture_reply(std::move(*text));
            // The service answers a tag nobody has used with an empty list.
            if (method == "tag.getTopTracks")
                return ok_reply("<toptracks tag=\"" + xml_escape(key) +
                                "\" total=\"0\"></toptracks>\n");
            break;
        case feed_shape::per_period:
            // find() falls back to the fixture without a period when there is none for this one.
            if (auto text = fixtures_.find(method, key, param_value(p, "period")))
                return fixture_reply(std::move(*text));
            break;
        case feed_shape::similar_tracks:
            // A real fixture wins over synthetic tracks. Artist "A" and track "B" are looked up as
            // "A - B", which is the file A%20-%20B.xml.
            if (auto text = fixtures_.find(method, artist + " - " + key))
                return fixture_reply(std::move(*text));
            if (opts_.synthetic_similar > 0)
                return ok_reply(synthetic_similar_tracks(artist, key, opts_.synthetic_similar));
            break;
        case feed_shape::loved_pages: {
            loved_tracks tracks;
            // A generated list wins over a fixture for the same user.
            if (auto generated = opts_.generated_loved.find(key);
                generated != opts_.generated_loved.end()) {
                tracks = {generated->second, generated_loved_track};
            } else if (auto text = fixtures_.find(method, key)) {
                auto blocks = std::make_shared<std::vector<std::string>>(track_blocks(*text));
                // The function is called after this branch has ended, so it shares ownership of
                // the blocks.
                tracks = {blocks->size(), [blocks](size_t i) { return (*blocks)[i]; }};
            } else {
                break;
            }
            return ok_reply(
                loved_page(key, tracks, number_param(p, "page"), number_param(p, "limit")));
        }
    }
    // Shapes that found nothing break out of the switch to here and get the method's own text.
    return error_reply(lfm_error::not_found, m->not_found);
}

}  // namespace mxd::standin
