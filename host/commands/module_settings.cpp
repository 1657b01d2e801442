/*
 * Turns the binary settings stream of the loaded module into lines a person can read. The module
 * writes its configuration into a string, which is cut into a map from GUID to raw bytes; a fixed
 * table then gives the name, the type and the printing order of the settings. Bytes have no
 * meaning until the table's type is applied to them, so a GUID that is not in the table is not
 * shown. The same table also turns a single GUID back into a name.
 */
#include "host/commands/module_settings.h"

#include <map>

#include "host/app/host_context.h"
#include "host/app/module_loader.h"
#include "sdk/guid.h"

namespace host {

namespace {

// How a setting's bytes are shown: text in quotes, secret just as set or not set, number in
// decimal, flag as on or off.
enum class kind { text, secret, number, flag };

struct setting_row {
    const char* name;
    GUID guid;
    kind type;
};

// The order matters twice: the settings are printed in it, and describe_module_settings takes rows
// 5, 10 and 11 by position for the derived lists. A row put in before those shifts them, so add
// new ones at the end or change the indexes too.
constexpr setting_row settings_table[] = {
    {"cfg_lastfm_user", mxd::guid_literal("{2AF28116-BC8D-4D16-B87E-E35E2B4B1468}"), kind::text},
    {"cfg_lastfm_password", mxd::guid_literal("{3A9E2774-9C71-4DDE-841D-211532D1B13E}"), kind::secret},
    {"cfg_lastfm_password_length", mxd::guid_literal("{E967267C-7C2E-4E36-A0D7-1C4FED64FE1E}"), kind::number},
    {"cfg_tracks_feed_limit", mxd::guid_literal("{A8DAE287-113E-4AA8-9DDB-58EF64B3C165}"), kind::number},
    {"cfg_social_feed_limit", mxd::guid_literal("{C0B5181C-4334-4360-9177-F686D8C7FE50}"), kind::number},
    {"cfg_custom_users", mxd::guid_literal("{5A54C8C8-E8D8-41CB-ACA7-29A534059470}"), kind::text},
    {"cfg_similar_artists_feed_limit", mxd::guid_literal("{AF0A26E1-AC3C-4371-8CBB-3A8A642732D8}"), kind::number},
    {"cfg_similar_tracks_feed_limit", mxd::guid_literal("{DF954488-B878-4C51-B159-571FE0FFDEA3}"), kind::number},
    {"cfg_similar_tracks_recursion_limit", mxd::guid_literal("{05ACEEBA-B515-4D03-9435-3C7CD7866D49}"), kind::number},
    {"cfg_top_tags_feed_limit", mxd::guid_literal("{A1F84AA4-6AEA-4264-BDE8-E21F84D769BA}"), kind::number},
    {"cfg_top_tags", mxd::guid_literal("{04E0E9CA-6989-43B4-835D-C162409AA5F2}"), kind::text},
    {"cfg_custom_tags", mxd::guid_literal("{DE672D37-F94A-4D98-BC81-541D140A5A2C}"), kind::text},
    {"cfg_path_preference", mxd::guid_literal("{4B693564-9774-46F2-A2F6-9174E88A7AC6}"), kind::text},
    {"cfg_output_unmatched", mxd::guid_literal("{D6E8090E-9C94-41B7-AF29-FB92BEBB0068}"), kind::flag},
    {"cfg_prefix_lfm", mxd::guid_literal("{5E870B95-486A-4E73-989B-D0CC866AEDE1}"), kind::flag},
    {"cfg_partial_title_matches", mxd::guid_literal("{AB3F614D-143A-4611-A33F-6C70C5FBB516}"), kind::flag},
    {"cfg_track_preference", mxd::guid_literal("{0B74977E-913C-4BCD-AEAF-C7352C87659C}"), kind::number},
    {"cfg_tolerant_matching", mxd::guid_literal("{0FAA7702-976E-40BF-A1D9-D605B96F410B}"), kind::flag},
};

// Reads at most eight bytes as an unsigned number; missing high bytes count as zero, and an empty
// string gives 0. The bytes 2C 01 give 44 + 256 = 300. Without the cast to unsigned char, a byte
// of 80 or above could be sign-extended and set the higher bits as well.
uint64_t little_endian(const std::string& bytes) {
    uint64_t v = 0;
    for (size_t i = 0; i < bytes.size() && i < 8; ++i)
        v |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return v;
}

// GUID (Data1, Data2, Data3 little endian; Data4 as bytes), length, data.
std::map<GUID, std::string, mxd::guid_less> read_stream(const std::string& s) {
    std::map<GUID, std::string, mxd::guid_less> out;
    size_t at = 0;
    // A record has a 20-byte header: 16 for the GUID and 4 for the length. at does not pass
    // s.size(), so the unsigned subtraction cannot wrap.
    while (s.size() - at >= 20) {
        GUID g{};
        g.Data1 = static_cast<uint32_t>(little_endian(s.substr(at, 4)));
        g.Data2 = static_cast<uint16_t>(little_endian(s.substr(at + 4, 2)));
        g.Data3 = static_cast<uint16_t>(little_endian(s.substr(at + 6, 2)));
        for (size_t i = 0; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(s[at + 8 + i]);
        size_t len = static_cast<size_t>(little_endian(s.substr(at + 16, 4)));
        at += 20;
        // A length that runs past the end stops the reading, and the records before it are kept.
        // Comparing with what is left avoids a sum that could overflow.
        if (s.size() - at < len) break;
        // If a GUID comes twice, the later record replaces the earlier one.
        out[g] = s.substr(at, len);
        at += len;
    }
    return out;
}

// Counts runs of characters between bars, so empty items do not count: "rock||jazz|" gives 2, and
// an empty text 0.
size_t count_bar_items(const std::string& text) {
    size_t n = 0;
    bool in_item = false;
    for (char c : text) {
        if (c == '|') {
            in_item = false;
        } else if (!in_item) {
            in_item = true;
            ++n;
        }
    }
    return n;
}

}  // namespace

// A GUID that is not in the table is a normal case and comes back formatted.
std::string setting_name(const GUID& guid) {
    for (const auto& row : settings_table)
        if (row.guid == guid) return row.name;
    return mxd::guid_format(guid);
}

std::vector<std::string> describe_module_settings(host_context& ctx) {
    std::string stream;
    byte_sink_std sink(stream);
    // The values come from the running module, not from the profile.
    ctx.module->client().get_config(sink);
    auto values = read_stream(stream);
    std::vector<std::string> lines;
    for (const auto& row : settings_table) {
        auto it = values.find(row.guid);
        std::string shown;
        if (it == values.end()) {
            shown = "(not reported by the module)";
        } else if (row.type == kind::secret) {
            shown = it->second.empty() ? "not set" : "set";
        } else if (row.type == kind::number) {
            shown = std::to_string(little_endian(it->second));
        } else if (row.type == kind::flag) {
            // A flag is on when one of its first eight bytes is not zero.
            shown = little_endian(it->second) ? "on" : "off";
        } else {
            // The quotes make an empty text or a space at its end visible.
            shown = "'" + it->second + "'";
        }
        lines.push_back(std::string(row.name) + ": " + shown);
    }
    // A setting the module did not report counts as 0 items here, though its own line above says
    // it was not reported.
    auto list_line = [&](const char* name, const GUID& guid) {
        auto it = values.find(guid);
        size_t n = it == values.end() ? 0 : count_bar_items(it->second);
        lines.push_back(std::string(name) + ": " + std::to_string(n) + " items");
    };
    list_line("top_tags_list", settings_table[10].guid);
    list_line("custom_tags_list", settings_table[11].guid);
    list_line("custom_users_list", settings_table[5].guid);
    return lines;
}

}  // namespace host
