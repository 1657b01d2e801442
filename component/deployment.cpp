/*
 * Builds the deployment values in layers: the defaults, then the conf file, then the environment,
 * each replacing only what it supplies. The result is cached in g_config, which g_mutex guards
 * together with g_loaded. The first deployment() call fills the cache, and deployment_reload()
 * replaces it.
 */
#include "deployment.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "sdk/conf_text.h"
#include "sdk/module/runtime.h"

namespace mxd {

namespace {

std::mutex g_mutex;
deployment_config g_config;
bool g_loaded = false;

// Empty when the module path has no separator, and load() then skips the file; "/a/b.dll" gives
// "/a/foo_mixdrift.conf".
std::string conf_path() {
    const std::string& path = module_path();
    size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return {};
    return path.substr(0, cut + 1) + "foo_mixdrift.conf";
}

// A variable set to an empty string counts as unset, so it can't blank a value from the file.
void override_from_env(std::string& value, const char* name) {
    if (const char* v = std::getenv(name); v && *v) value = v;
}

deployment_config load() {
    deployment_config c;
    if (std::string path = conf_path(); !path.empty()) {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::stringstream text;
            text << in.rdbuf();
            c = deployment_parse(text.str(), c);
        }
    }
    override_from_env(c.endpoint_base, "MIXDRIFT_ENDPOINT_BASE");
    override_from_env(c.feed_api_key, "MIXDRIFT_API_KEY");
    override_from_env(c.signing_api_key, "MIXDRIFT_SIGNING_API_KEY");
    override_from_env(c.signing_secret, "MIXDRIFT_SIGNING_SECRET");
    while (!c.endpoint_base.empty() && c.endpoint_base.back() == '/') c.endpoint_base.pop_back();
    return c;
}

}  // namespace

deployment_config deployment_parse(std::string_view text, deployment_config c) {
    for (auto& [name, value] : parse_conf_text(text)) {
        if (name == "endpoint_base")
            c.endpoint_base = value;
        else if (name == "api_key")
            c.feed_api_key = value;
        else if (name == "signing_api_key")
            c.signing_api_key = value;
        else if (name == "signing_secret")
            c.signing_secret = value;
    }
    return c;
}

deployment_config deployment() {
    std::lock_guard lock(g_mutex);
    if (!g_loaded) {
        g_config = load();
        g_loaded = true;
    }
    return g_config;
}

// Loads before taking the lock, so a reload's file read doesn't hold up deployment(), which
// returns any cached values until the swap.
void deployment_reload() {
    deployment_config c = load();
    std::lock_guard lock(g_mutex);
    g_config = std::move(c);
    g_loaded = true;
}

bool is_valid_api_key(std::string_view key) {
    if (key.size() != 32) return false;
    for (char ch : key)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
    return true;
}

}  // namespace mxd
