// MD5 through Windows' CNG (bcrypt.dll, part of every installation), for the Windows test hosts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mxd::win {

// Writes the 16-byte digest; false when the system refused (no provider, out of memory).
bool md5_bcrypt(const void* data, size_t size, uint8_t digest[16]) noexcept;

}  // namespace mxd::win
