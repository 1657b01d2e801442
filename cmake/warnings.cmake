# One warning set for every target of ours.
add_library(mxd_warnings INTERFACE)
target_compile_options(mxd_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wimplicit-fallthrough -Wformat=2)
if(MXD_WERROR)
  target_compile_options(mxd_warnings INTERFACE -Werror)
endif()
