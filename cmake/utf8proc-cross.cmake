# utf8proc for the Windows cross build, compiled from Debian's source package of the same
# version the Linux build links (scripts/setup-windows --utf8proc unpacks it).
# Defines the static library target mxd_utf8proc.
set(MXD_UTF8PROC_SOURCE_DIR "${CMAKE_BINARY_DIR}/deps/utf8proc" CACHE PATH
  "Unpacked utf8proc source package for the cross build")
if(NOT EXISTS "${MXD_UTF8PROC_SOURCE_DIR}/utf8proc.c")
  message(FATAL_ERROR "utf8proc source not found in ${MXD_UTF8PROC_SOURCE_DIR}; "
    "run scripts/setup-windows --utf8proc, or pass -DMXD_UTF8PROC_SOURCE_DIR=DIR")
endif()

# utf8proc.c includes utf8proc_data.c itself.
add_library(mxd_utf8proc STATIC "${MXD_UTF8PROC_SOURCE_DIR}/utf8proc.c")
target_include_directories(mxd_utf8proc SYSTEM PUBLIC "${MXD_UTF8PROC_SOURCE_DIR}")
# PUBLIC: without it the module's includes would see dllimport declarations; with it nothing of
# utf8proc is marked for export from the DLL.
target_compile_definitions(mxd_utf8proc PUBLIC UTF8PROC_STATIC)
set_target_properties(mxd_utf8proc PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
