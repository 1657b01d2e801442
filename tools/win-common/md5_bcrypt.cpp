#include "md5_bcrypt.h"

#include <windows.h>
#include <bcrypt.h>

namespace mxd::win {

bool md5_bcrypt(const void* data, size_t size, uint8_t digest[16]) noexcept {
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg, BCRYPT_MD5_ALGORITHM, nullptr, 0)))
        return false;
    // The one-shot call takes a ULONG length: longer input goes through a hash object in pieces.
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCRYPT_SUCCESS(BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0));
    auto* p = static_cast<UCHAR*>(const_cast<void*>(data));
    while (ok && size > 0) {
        ULONG piece = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
        ok = BCRYPT_SUCCESS(BCryptHashData(hash, p, piece, 0));
        p += piece;
        size -= piece;
    }
    ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, 16, 0));
    if (hash) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(alg, 0);
    return ok;
}

}  // namespace mxd::win
