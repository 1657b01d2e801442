#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/service.h"

class hasher_md5 : public service_base {
    MXD_INTERFACE(hasher_md5, service_base, "{86A9C2D3-3376-4B08-A8F9-131CF10E6698}")
    // Writes the 16-byte digest of data; false when the host could not compute it.
    virtual bool process(const void* data, size_t size, uint8_t digest[16]) noexcept = 0;
};
