// setenv and unsetenv for the unit tests' environment fixtures, which MinGW's C runtime lacks.
// Forced into every unit test source of the Windows build (tests/windows/CMakeLists.txt).
// The CRT's own copy of the environment is changed, the one std::getenv reads.
#pragma once

#ifdef _WIN32
#include <stdlib.h>

// Windows has no empty variables: "" removes it, which the module reads as unset either way.
inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && getenv(name) != nullptr) return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }
#endif
