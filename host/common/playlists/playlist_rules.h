// How both hosts keep their playlist lists: names found apart from letter case, new playlists
// placed, and the active index kept on the same playlist as others come and go.
#pragma once

#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sdk/utf8.h"

namespace host {

inline constexpr size_t no_playlist = static_cast<size_t>(-1);

// A name to look for: equal to another apart from letter case (full Unicode case folding).
class playlist_name_key {
public:
    explicit playlist_name_key(std::string_view name) : key_(mxd::utf8_fold_key(name)) {}
    bool matches(std::string_view other) const { return mxd::utf8_fold_key(other) == key_; }

private:
    std::string key_;
};

// Where a playlist asked for at `position` goes in a list of `count`: no_playlist or past the end
// means at the end.
inline size_t insert_position(size_t position, size_t count) {
    return position > count ? count : position;
}

// The active index after a playlist was inserted at `position`.
inline size_t active_after_insert(size_t active, size_t position) {
    return active != no_playlist && active >= position ? active + 1 : active;
}

// The active index after the playlist at `removed` went: none when it was the active one.
inline size_t active_after_remove(size_t active, size_t removed) {
    if (active == removed) return no_playlist;
    return active != no_playlist && active > removed ? active - 1 : active;
}

// Runs one playlist change for the module, which hears only true or false. A bad index or
// argument is the module's own mistake and says nothing; any other refusal is passed to
// `report` as "the playlists were not changed: REASON" (a failing report is ignored).
template <class Change, class Report>
bool guarded_change(Change&& change, Report&& report) noexcept {
    try {
        change();
        return true;
    } catch (const std::out_of_range&) {
    } catch (const std::invalid_argument&) {
    } catch (const std::exception& e) {
        try {
            report(std::string("the playlists were not changed: ") + e.what());
        } catch (...) {
        }
    } catch (...) {
    }
    return false;
}

}  // namespace host
