#include "sdk/module/cfg_var.h"

#include <unordered_map>
#include <vector>

namespace {
cfg_var*& head() {
    static cfg_var* h = nullptr;
    return h;
}
cfg_var*& tail() {
    static cfg_var* t = nullptr;
    return t;
}

void put_u32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
uint32_t get_u32(std::string_view s, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(s[at + static_cast<size_t>(i)]))
             << (8 * i);
    return v;
}
void put_guid(std::string& out, const GUID& g) {
    put_u32(out, g.Data1);
    out.push_back(static_cast<char>(g.Data2 & 0xFF));
    out.push_back(static_cast<char>(g.Data2 >> 8));
    out.push_back(static_cast<char>(g.Data3 & 0xFF));
    out.push_back(static_cast<char>(g.Data3 >> 8));
    for (uint8_t b : g.Data4) out.push_back(static_cast<char>(b));
}
GUID get_guid(std::string_view s, size_t at) {
    GUID g{};
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[at + i]); };
    g.Data1 = get_u32(s, at);
    g.Data2 = static_cast<uint16_t>(byte(4) | (byte(5) << 8));
    g.Data3 = static_cast<uint16_t>(byte(6) | (byte(7) << 8));
    for (size_t i = 0; i < 8; ++i) g.Data4[i] = byte(8 + i);
    return g;
}
}  // namespace

cfg_var::cfg_var(const GUID& guid) noexcept : guid_(guid) {
    if (tail())
        tail()->next_ = this;
    else
        head() = this;
    tail() = this;
}

cfg_var* cfg_var::list_head() noexcept { return head(); }

namespace mxd {

std::string cfg_write_stream() {
    std::string out;
    for (cfg_var* v = cfg_var::list_head(); v; v = v->list_next()) {
        std::string data = v->get_data();
        put_guid(out, v->get_guid());
        put_u32(out, static_cast<uint32_t>(data.size()));
        out += data;
    }
    return out;
}

bool cfg_read_stream(std::string_view s) {
    // Parse everything first, so a damaged stream changes nothing.
    std::vector<std::pair<GUID, std::string_view>> records;
    size_t at = 0;
    while (at < s.size()) {
        if (s.size() - at < 20) return false;
        GUID g = get_guid(s, at);
        uint32_t len = get_u32(s, at + 16);
        at += 20;
        if (s.size() - at < len) return false;
        records.emplace_back(g, s.substr(at, len));
        at += len;
    }
    std::unordered_map<GUID, cfg_var*, guid_hash> by_guid;
    for (cfg_var* v = cfg_var::list_head(); v; v = v->list_next()) by_guid[v->get_guid()] = v;
    for (auto& [g, data] : records)
        if (auto it = by_guid.find(g); it != by_guid.end()) it->second->set_data(data);
    return true;
}

}  // namespace mxd
