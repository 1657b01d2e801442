/*
 * Computes the digests that signed requests are checked against and makes new session keys. MD5
 * and random bytes come from OpenSSL, and a failure there throws instead of returning a weak or
 * empty value.
 */
#include "signature.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace mxd::standin {

namespace {

std::string to_hex(const unsigned char* bytes, size_t n) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0f];
    }
    return out;
}

}  // namespace

std::string md5_hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 digest failed");
    return to_hex(digest, size);
}

std::string api_signature(const params& p, std::string_view secret) {
    std::string text;
    // Relies on params iterating in name order. With api_key=K, method=M and the secret S, the
    // hashed text is "api_keyKmethodMS", with no separators.
    for (const auto& [name, value] : p) {
        if (name == "api_sig" || name == "format") continue;
        text += name;
        text += value;
    }
    text += secret;
    return md5_hex(text);
}

bool is_hex32(std::string_view text) {
    if (text.size() != 32) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string random_hex32() {
    // 16 bytes give 32 digits, two per byte, which is the length is_hex32 asks for.
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
    return to_hex(bytes, sizeof bytes);
}

}  // namespace mxd::standin
