// What became of the stored settings when the module read them.
#pragma once

#include <string_view>
#include <vector>

#include "sdk/guid.h"

namespace host {

// The settings of `module_now` (the module's stream right after it read `stored`) whose stored
// value it did not take as stored, such as a number of the wrong size: it holds its default
// instead. Stored settings the module does not have are not counted.
std::vector<GUID> settings_not_taken(std::string_view stored, std::string_view module_now);

}  // namespace host
