#include "host/services/players/playlist_file_name.h"

namespace host {

std::string safe_playlist_name(std::string_view name, size_t max_bytes) {
    std::string out;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        out += (c == '/' || u < 0x20 || u == 0x7f) ? '_' : c;
    }
    if (!out.empty() && out.front() == '.') out.front() = '_';
    if (out.size() > max_bytes) {
        size_t cut = max_bytes;
        // Not inside a character: back up over continuation bytes to its first byte.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out.empty() ? "_" : out;
}

std::string numbered_name(const std::string& safe_name, unsigned n) {
    return n <= 1 ? safe_name : safe_name + " (" + std::to_string(n) + ")";
}

}  // namespace host
