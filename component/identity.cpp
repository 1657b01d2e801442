/*
 * Answers the host's questions about the module's identity and checks the module's actual file
 * name against the expected one.
 */
#include "identity.h"

#include "sdk/module/runtime.h"

namespace mxd {

// The result is a view into path, and is empty when path ends in a separator.
std::string_view file_name_of(std::string_view path) {
    size_t cut = path.find_last_of("/:\\|");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

void componentversion_myimpl::get_file_name(string_sink& out) noexcept {
    sink_set(out, module_file_name());
}
void componentversion_myimpl::get_component_name(string_sink& out) noexcept {
    sink_set(out, component_name);
}
void componentversion_myimpl::get_component_version(string_sink& out) noexcept {
    sink_set(out, component_version);
}
void componentversion_myimpl::get_about_message(string_sink& out) noexcept {
    sink_set(out, component_about);
}

// The comparison is exact, so a name differing only in letter case fails.
bool component_installation_validator_filename::is_installed_correctly() noexcept {
    return file_name_of(module_path()) == expected_;
}

}  // namespace mxd
