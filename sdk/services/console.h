#pragma once

#include "sdk/service.h"

// The host console: one line per call, printed exactly as given.
class console : public service_base {
    MXD_INTERFACE(console, service_base, "{A1DFE083-514C-4437-B815-1942053C246C}")
    virtual void print(const char* line) noexcept = 0;
};
