# Cross build for 32-bit Windows (i686, PE32) with Debian's MinGW-w64.
# The posix thread variant is required: the module uses std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(MXD_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${MXD_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MXD_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MXD_MINGW_TRIPLE}-windres)

# Look for target libraries and headers only in the MinGW sysroot, never in the Linux system.
set(CMAKE_FIND_ROOT_PATH /usr/${MXD_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Keeps pkg-config from handing the cross build the Linux libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${MXD_MINGW_TRIPLE}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Static runtimes: the DLL and the test programs depend on system DLLs only
# (no libgcc_s, libstdc++-6 or libwinpthread-1 beside them).
set(MXD_MINGW_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${MXD_MINGW_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${MXD_MINGW_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${MXD_MINGW_STATIC_RUNTIME}")

# Floating point in SSE2 registers, as on x86-64: with the x87 unit's 80-bit intermediates a
# length of 263.657 s times 1000 truncated to 263656 ms instead of 263657, so the DLL's XSPF
# durations (and bit rates) differed from the Linux build's. Every CPU that runs a supported
# Windows has SSE2.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
