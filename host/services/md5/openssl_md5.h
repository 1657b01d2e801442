// MD5 through OpenSSL's EVP interface (the web service's password digest and signatures).
#pragma once

#include "sdk/service.h"
#include "sdk/services/hasher_md5.h"

namespace host {

class openssl_md5 : public hasher_md5 {
    MXD_IMPLEMENTS(hasher_md5)
public:
    bool process(const void* data, size_t size, uint8_t digest[16]) noexcept override;
};

}  // namespace host
