// Command line, plus the files and environment it points at (secrets stay off the command line).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "faults.h"

namespace mxd::standin {

struct options {
    int port = 0;  // 0: the system picks one
    std::string port_file;
    std::string fixtures_dir;
    std::set<std::string> feed_keys;                  // empty: any 32 lower-case hex digits
    std::map<std::string, std::string> signing_keys;  // api key -> shared secret
    std::map<std::string, std::string> users;         // user name -> password MD5 hex
    std::string log_file;
    unsigned delay_ms = 0;
    std::vector<fault_spec> faults;
    std::map<std::string, unsigned> generated_loved;  // user -> number of loved tracks
    unsigned synthetic_similar = 0;
    unsigned idle_exit_seconds = 0;  // 0: never
    unsigned threads = 32;
};

// Environment variable with "KEY:SECRET" entries separated by commas or white space.
inline constexpr const char* signing_keys_env = "MIXDRIFT_STANDIN_SIGNING_KEYS";

// Reads argv (and the files and environment it names). On a bad option returns nullopt with a
// message in error.
std::optional<options> parse_options(int argc, char** argv, std::string& error);

std::string usage_text();

}  // namespace mxd::standin
