// Who the module is, and whether it is installed under its own file name.
#pragma once

#include <string_view>

#include "sdk/services/component.h"

namespace mxd {

inline constexpr const char* component_name = "Mixdrift";
inline constexpr const char* component_version = "2010-10-16";
inline constexpr const char* component_about =
    "Builds playlists of your own music from Last.fm feeds.";
inline constexpr const char* expected_file_name = "foo_mixdrift.dll";

// The part of path after its last '/', ':', '\' or '|' (the whole path when it has none).
std::string_view file_name_of(std::string_view path);

class componentversion_myimpl : public componentversion {
    MXD_IMPLEMENTS(componentversion)
    void get_file_name(string_sink& out) noexcept override;
    void get_component_name(string_sink& out) noexcept override;
    void get_component_version(string_sink& out) noexcept override;
    void get_about_message(string_sink& out) noexcept override;
};

class component_installation_validator_filename : public component_installation_validator {
    MXD_IMPLEMENTS(component_installation_validator)
public:
    explicit component_installation_validator_filename(const char* expected) : expected_(expected) {}
    bool is_installed_correctly() noexcept override;

private:
    const char* expected_;
};

}  // namespace mxd
