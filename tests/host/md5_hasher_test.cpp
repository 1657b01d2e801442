/*
 * Checks that the two install functions register an HTTP client and an MD5 hasher which a host
 * context then finds by class GUID, and that the hasher gives known digests.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/app/host_context.h"
#include "host/services/http/install.h"
#include "host/services/md5/install.h"
#include "sdk/services/hasher_md5.h"
#include "sdk/services/http_client.h"

namespace {

// The high nibble goes first, so byte 0xd4 gives "d4", the usual way to write a digest.
std::string hex(const uint8_t (&digest)[16]) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(HostServices, Md5AndHttpClientAreInstalled) {
    host::host_context ctx;
    host::install_hasher_md5(ctx);
    host::install_http_client(ctx);
    auto http = service_ptr_t<service_base>::attach(ctx.services.find_service(http_client::class_guid));
    EXPECT_TRUE(http.is_valid());
    auto md5 = service_ptr_t<hasher_md5>::attach(
        static_cast<hasher_md5*>(ctx.services.find_service(hasher_md5::class_guid)));
    ASSERT_TRUE(md5.is_valid());
    struct row {
        std::string text;
        const char* digest;
    };
    // The last row needs its explicit length of 3, as a string made from the bare literal would
    // end at the NUL and hash just "a".
    const row rows[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
    };
    for (const row& r : rows) {
        uint8_t digest[16] = {};
        ASSERT_TRUE(md5->process(r.text.data(), r.text.size(), digest));
        EXPECT_EQ(hex(digest), r.digest) << r.text;
    }
    uint8_t digest[16];
    // A null pointer counts as empty input at length 0 but is refused at length 5.
    EXPECT_TRUE(md5->process(nullptr, 0, digest));
    EXPECT_EQ(hex(digest), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_FALSE(md5->process(nullptr, 5, digest));
}

}  // namespace
