// Reply fixtures on disk: DIR/<method>/<key>.xml, key made file-name safe by fixture_key().
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mxd::standin {

// Every byte outside [A-Za-z0-9_-] becomes %XX (upper-case hex), so "." never occurs inside a
// key and "<key>.<variant>.xml" splits unambiguously. Decoding the %XX gives the value back.
std::string fixture_key(std::string_view value);

class fixture_store {
public:
    // An empty dir means no fixtures at all.
    explicit fixture_store(std::filesystem::path dir) : dir_(std::move(dir)) {}

    // method is a known method name, used as it is. DIR/<method>/<key>.<variant>.xml if a variant
    // is given and that file exists, else DIR/<method>/<key>.xml. key is the raw value; it is
    // encoded here.
    std::optional<std::string> find(std::string_view method, std::string_view key,
                                    std::string_view variant = {}) const;

private:
    std::filesystem::path dir_;
};

}  // namespace mxd::standin
