// "name = value" lines, as in foo_mixdrift.conf. Blank lines and lines starting with '#' are
// skipped; spaces around names and values are dropped; a line without '=' is ignored.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mxd {
std::vector<std::pair<std::string, std::string>> parse_conf_text(std::string_view text);
}
