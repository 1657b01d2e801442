/*
 * Finds reply files by method, key and optional variant, encoding key and variant so that request
 * text cannot name another folder.
 */
#include "fixture_store.h"

#include <fstream>
#include <iterator>

namespace mxd::standin {

namespace {

// Binary mode keeps the bytes as stored. An empty file gives an empty string, not nullopt, and so
// counts as found.
std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string fixture_key(std::string_view value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, since a negative char would index outside hex. "AC/DC" becomes "AC%2FDC".
    for (unsigned char c : value) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '_' || c == '-';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        }
    }
    return out;
}

std::optional<std::string> fixture_store::find(std::string_view method, std::string_view key,
                                               std::string_view variant) const {
    // Without this check an empty dir would look below the working directory.
    if (dir_.empty()) return std::nullopt;
    std::filesystem::path folder = dir_ / std::string(method);
    std::string base = fixture_key(key);
    // Key "rj" with variant "7day" tries rj.7day.xml, then rj.xml.
    if (!variant.empty())
        if (auto text = read_file(folder / (base + "." + fixture_key(variant) + ".xml")))
            return text;
    return read_file(folder / (base + ".xml"));
}

}  // namespace mxd::standin
