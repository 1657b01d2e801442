/*
 * Hashes a block of memory with OpenSSL's one-shot EVP digest and registers that hasher with the
 * host's services.
 */
#include "host/services/md5/openssl_md5.h"

#include <openssl/evp.h>

#include "host/app/host_context.h"
#include "host/services/md5/install.h"

namespace host {

bool openssl_md5::process(const void* data, size_t size, uint8_t digest[16]) noexcept {
    if (!digest || (!data && size > 0)) return false;
    unsigned int length = 0;
    // Null data of size 0 is valid empty input; OpenSSL then gets this address instead.
    static const char empty = 0;
    return EVP_Digest(data ? data : &empty, size, digest, &length, EVP_md5(), nullptr) == 1 &&
           length == 16;
}

void install_hasher_md5(host_context& ctx) {
    auto md5 = service_new<openssl_md5>();
    ctx.services.add(hasher_md5::class_guid, static_cast<hasher_md5*>(md5.get()));
}

}  // namespace host
