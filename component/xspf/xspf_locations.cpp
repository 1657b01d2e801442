/*
 * Finds library tracks for playlist entries by comparing file names in one common form. An entry's
 * location goes through location_file and a library path through library_file; both end as paths
 * with '/' separators, and the match is exact, so letter case counts. The map from file to index
 * position is filled at the first location that names a file and then reused, so later changes to
 * the index would not be seen.
 */
#include "xspf/xspf_locations.h"

#include <algorithm>

namespace mxd {

namespace {

// Setting bit 0x20 folds 'A' to 'F' onto 'a' to 'f'; -1 marks a character that is no hex digit.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string percent_decoded(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        int hi = -1, lo = -1;
        // Both digits must lie inside the text; a broken escape such as "100%" or "%zz" is copied
        // unchanged. "%20" gives 2 * 16 + 0 = 32, a space.
        if (s[i] == '%' && i + 2 < s.size()) {
            hi = hex_value(s[i + 1]);
            lo = hex_value(s[i + 2]);
        }
        if (hi >= 0 && lo >= 0) {
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

bool is_drive_path(std::string_view s) {
    return s.size() >= 3 && ((s[0] | 0x20) >= 'a' && (s[0] | 0x20) <= 'z') && s[1] == ':' &&
           (s[2] == '/' || s[2] == '\\');
}

std::string with_slashes(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

// The host gives a track's location as "file://" and its path as the file system writes it.
std::string library_file(std::string_view path) {
    constexpr std::string_view prefix = "file://";
    if (path.substr(0, prefix.size()) == prefix) path.remove_prefix(prefix.size());
    return with_slashes(std::string(path));
}

}  // namespace

std::optional<std::string> location_file(std::string_view location) {
    // Locations often stand on lines of their own inside the element.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!location.empty() && blank(location.front())) location.remove_prefix(1);
    while (!location.empty() && blank(location.back())) location.remove_suffix(1);
    if (location.empty()) return std::nullopt;
    // A plain path is not percent-decoded: a '%' in it belongs to the file name.
    if (location.front() == '/' || is_drive_path(location)) return with_slashes(std::string(location));
    constexpr std::string_view scheme = "file://";
    if (location.size() <= scheme.size() ||
        !equal_ascii_nocase(location.substr(0, scheme.size()), scheme))
        return std::nullopt;
    std::string_view rest = location.substr(scheme.size());
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !equal_ascii_nocase(host, "localhost")) return std::nullopt;
    // Decoded only after the host is split off, so an escaped slash (%2F) cannot move the end of
    // the host.
    std::string file = with_slashes(percent_decoded(rest.substr(slash)));
    if (is_drive_path(std::string_view(file).substr(1))) file.erase(0, 1);  // "/C:/x"
    return file;
}

metadb_handle_ptr tracks_by_location::find(std::string_view location) {
    std::optional<std::string> file = location_file(location);
    if (!file) return {};
    if (!built_) {
        by_file_.reserve(index_.size());
        // emplace ignores a file that is already present, so the lowest index wins.
        for (size_t i = 0; i < index_.size(); ++i)
            by_file_.emplace(library_file(index_.paths[i]), static_cast<uint32_t>(i));
        built_ = true;
    }
    auto it = by_file_.find(*file);
    return it == by_file_.end() ? metadb_handle_ptr{} : index_.handles[it->second];
}

}  // namespace mxd
