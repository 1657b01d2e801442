/*
 * Links the module's settings into one list as they are constructed, and turns that list into a
 * stream of records and back. Writing follows list order; reading matches records by GUID, so
 * their order in the stream need not match the list.
 */
#include "sdk/module/cfg_var.h"

#include <unordered_map>
#include <vector>

#include "sdk/settings_stream.h"

namespace {
// A function-local static is set up on first use, so settings constructed in other source files
// can register at any point of static initialisation.
cfg_var*& head() {
    static cfg_var* h = nullptr;
    return h;
}
cfg_var*& tail() {
    static cfg_var* t = nullptr;
    return t;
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
    for (cfg_var* v = cfg_var::list_head(); v; v = v->list_next())
        append_settings_record(out, v->get_guid(), v->get_data());
    return out;
}

bool cfg_read_stream(std::string_view s) {
    // Parse everything first, so a damaged stream changes nothing.
    auto records = split_settings_stream(s);
    if (!records) return false;
    std::unordered_map<GUID, cfg_var*, guid_hash> by_guid;
    for (cfg_var* v = cfg_var::list_head(); v; v = v->list_next()) by_guid[v->get_guid()] = v;
    // A value that set_data rejects, such as one of the wrong size for an integer, leaves that
    // setting alone without failing the load.
    for (auto& [g, data] : *records)
        if (auto it = by_guid.find(g); it != by_guid.end()) it->second->set_data(data);
    return true;
}

}  // namespace mxd
