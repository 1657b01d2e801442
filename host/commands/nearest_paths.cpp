/*
 * Ranks known menu paths or names by how close they are to one that was not found, using an edit
 * distance for the closeness. Both searches collect pointers into the caller's list with their
 * scores, sort them stably so that ties keep the caller's order, and copy out the first few. Names
 * are compared without ASCII letter case and dropped when too far off; paths are compared exactly
 * as written and none is dropped for its distance.
 */
#include "host/commands/nearest_paths.h"

#include <algorithm>
#include <numeric>

#include "host/common/menus/menu_tree.h"

namespace host {

// Keeps one row of the distance table: after round i, row[j] is the distance from the first i
// bytes of a to the first j of b. For "ab" and "b" the row goes from 0 1 to 1 1 to 2 1, so the
// result is 1.
size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), size_t{0});
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is saved before it is overwritten, because the next column needs it
            // as its diagonal.
            size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}

namespace {

// Changes just A to Z, so the bytes of UTF-8 letters stay whole and the locale has no influence.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

std::vector<std::string> nearest_names(const std::vector<std::string>& names,
                                       const std::string& wanted, size_t limit) {
    const std::string w = lower(wanted);
    struct scored {
        bool contains;
        size_t distance;
        const std::string* name;
    };
    std::vector<scored> all;
    for (const auto& n : names) {
        const std::string l = lower(n);
        // An empty text is found in any string, so without the first test an empty wanted would
        // match every name.
        const bool contains = !w.empty() && l.find(w) != std::string::npos;
        const size_t d = edit_distance(w, l);
        // Further than half the longer text: nothing like it.
        if (contains || d * 2 <= std::max(w.size(), l.size())) all.push_back({contains, d, &n});
    }
    std::stable_sort(all.begin(), all.end(), [](const scored& a, const scored& b) {
        return a.contains != b.contains ? a.contains : a.distance < b.distance;
    });
    std::vector<std::string> out;
    for (const auto& s : all) {
        if (out.size() == limit) break;
        out.push_back(*s.name);
    }
    return out;
}

std::vector<std::string> nearest_paths(const std::vector<std::string>& paths,
                                       const std::string& wanted, size_t limit) {
    std::vector<std::string> out;
    // The added slash keeps "File" from matching "Files/Open". These hits come back in the order
    // of paths, unsorted.
    const std::string popup = wanted + "/";
    for (const auto& p : paths)
        if (p.rfind(popup, 0) == 0 && out.size() < limit) out.push_back(p);
    if (!out.empty()) return out;

    const auto wanted_parts = split_menu_path(wanted);
    struct scored {
        size_t shared;
        size_t distance;  // of the first name that differs
        size_t whole;     // of the whole path
        const std::string* path;
    };
    std::vector<scored> all;
    for (const auto& p : paths) {
        // For the parts {Library, Serch} and {Library, Search}, shared is 1 and the distance of
        // the first differing names is 1.
        auto parts = split_menu_path(p);
        size_t shared = 0;
        while (shared < parts.size() && shared < wanted_parts.size() &&
               parts[shared] == wanted_parts[shared])
            ++shared;
        // Past the end of the shorter path the name is empty, so the distance becomes the length
        // of the other path's next name.
        auto name_at = [](const std::vector<std::string>& v, size_t i) {
            return i < v.size() ? v[i] : std::string();
        };
        all.push_back({shared, edit_distance(name_at(wanted_parts, shared), name_at(parts, shared)),
                       edit_distance(wanted, p), &p});
    }
    std::stable_sort(all.begin(), all.end(), [](const scored& a, const scored& b) {
        if (a.shared != b.shared) return a.shared > b.shared;
        return a.distance != b.distance ? a.distance < b.distance : a.whole < b.whole;
    });
    for (const auto& s : all) {
        if (out.size() == limit) break;
        out.push_back(*s.path);
    }
    return out;
}

}  // namespace host
