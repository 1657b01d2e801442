// The service's request signature and the digests around it.
#pragma once

#include <string>
#include <string_view>

#include "form_text.h"

namespace mxd::standin {

// MD5 of the bytes of text as 32 lower-case hex digits.
std::string md5_hex(std::string_view text);

// api_sig: md5_hex of every parameter except api_sig and format, sorted by name, each name
// followed by its value, then the shared secret.
std::string api_signature(const params& p, std::string_view secret);

// 32 lower-case hex digits, the form of keys, secrets and digests.
bool is_hex32(std::string_view text);

// A fresh random value of that form, for session keys.
std::string random_hex32();

}  // namespace mxd::standin
