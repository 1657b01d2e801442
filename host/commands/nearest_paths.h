// Suggestions for a menu path or a name that names nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace host {

// The entries of paths nearest to wanted, best first, at most limit: when wanted names a popup,
// the commands under it; otherwise those sharing the most leading names with it, then those whose
// first differing name is closest by edit distance.
std::vector<std::string> nearest_paths(const std::vector<std::string>& paths,
                                       const std::string& wanted, size_t limit);

// The names nearest to wanted, best first, at most limit, and none that is nothing like it:
// those containing it (letter case aside) first, then by edit distance of the lower-cased texts.
std::vector<std::string> nearest_names(const std::vector<std::string>& names,
                                       const std::string& wanted, size_t limit);

// Levenshtein distance over bytes.
size_t edit_distance(const std::string& a, const std::string& b);

}  // namespace host
