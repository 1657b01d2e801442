// Start-up and shut-down of mixdrift-host around one command.
#pragma once

namespace host {

inline constexpr const char* default_module_file_name = "foo_mixdrift.dll";

int host_main(int argc, char** argv);

}  // namespace host
