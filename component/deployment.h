// Deployment values that are not user settings: where the Last.fm service is and the API keys.
// Read from the environment (MIXDRIFT_ENDPOINT_BASE, MIXDRIFT_API_KEY, MIXDRIFT_SIGNING_API_KEY,
// MIXDRIFT_SIGNING_SECRET) or from foo_mixdrift.conf beside the module; the environment wins.
// Nothing is compiled in but the endpoint default.
#pragma once

#include <string>
#include <string_view>

namespace mxd {

inline constexpr const char* default_endpoint_base = "https://ws.audioscrobbler.com";

struct deployment_config {
    std::string endpoint_base = default_endpoint_base;
    std::string feed_api_key;
    std::string signing_api_key;
    std::string signing_secret;
};

// A copy of the values, loaded on first use.
deployment_config deployment();
// Reads the environment and the file again (start-up, tests).
void deployment_reload();
// Parses "name = value" lines; '#' starts a comment line. Unknown names are ignored.
deployment_config deployment_parse(std::string_view file_text, deployment_config base = {});

// 32 lower-case hexadecimal digits.
bool is_valid_api_key(std::string_view key);

}  // namespace mxd
