# GoogleTest for the Windows cross build, compiled from Debian's googletest source package
# (/usr/src/googletest), since the Linux libgtest cannot be linked into a PE program.
# Provides GTest::gtest and GTest::gtest_main like find_package(GTest) does on Linux.
set(MXD_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
if(NOT EXISTS "${MXD_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "GoogleTest sources not found in ${MXD_GOOGLETEST_SOURCE_DIR}; "
    "install Debian's googletest package (scripts/setup-windows does)")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
# The static runtimes come from the toolchain file; gtest's own choice concerns MSVC only.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory("${MXD_GOOGLETEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
# Our warning set must not fire inside gtest's headers.
foreach(lib gtest gtest_main)
  get_target_property(dirs ${lib} INTERFACE_INCLUDE_DIRECTORIES)
  set_target_properties(${lib} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${dirs}")
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()
