#include "xspf/xspf_export.h"

#include <cstdint>
#include <exception>

#include "matching/library_index.h"
#include "sdk/module/host_calls.h"
#include "sdk/module/runtime.h"
#include "sdk/services/filesystem.h"
#include "sdk/services/playlist_manager.h"
#include "sdk/utf8.h"

namespace mxd {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// The five markup characters as entities. A character XML 1.0 cannot carry (C0 controls but tab,
// line feed and carriage return; U+FFFE, U+FFFF) and each byte that is not part of well-formed
// UTF-8 become U+FFFD, so strict readers accept the file; every other byte stays as it is.
std::string escape_xml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            utf8_step step = utf8_next(text.substr(i));
            if (step.length == 0 || step.code_point == 0xFFFE || step.code_point == 0xFFFF)
                out += replacement_character;
            else
                out.append(text.substr(i, step.length));
            i += step.length ? step.length : 1;
            continue;
        }
        switch (c) {
            case '&': out += "&amp;"; break;
            case '\'': out += "&apos;"; break;
            case '>': out += "&gt;"; break;
            case '<': out += "&lt;"; break;
            case '"': out += "&quot;"; break;
            case '\t':
            case '\n':
            case '\r': out += c; break;
            default:
                if (byte < 0x20)
                    out += replacement_character;
                else
                    out += c;
        }
        ++i;
    }
    return out;
}

void text_line(std::string& out, const char* element, const char* value) {
    out += "\t\t\t<";
    out += element;
    out += '>';
    out += escape_xml(value);
    out += "</";
    out += element;
    out += ">\n";
}

void number_line(std::string& out, const char* element, uint32_t value) {
    out += "\t\t\t<" + std::string(element) + ">" + std::to_string(value) + "</" + element + ">\n";
}

void track_lines(std::string& out, const file_info& info, double length_seconds) {
    out += "\t\t<track>\n";
    if (const char* v = info.meta_get("title", 0)) text_line(out, "title", v);
    if (const char* v = info.meta_get("artist", 0)) text_line(out, "creator", v);
    if (const char* v = info.meta_get("album", 0)) text_line(out, "album", v);
    if (const char* v = info.meta_get("tracknumber", 0)) number_line(out, "trackNum", read_decimal(v));
    // The value the library index holds, so that a load matches it exactly.
    number_line(out, "duration", length_ms(length_seconds));
    out += "\t\t</track>\n";
}

metadb_handle_list active_playlist_items() {
    metadb_handle_list items;
    auto playlists = try_service<playlist_manager>();
    if (!playlists) return items;
    size_t active = playlists->get_active_playlist();
    if (active == pfc_infinite) return items;
    handle_sink_list sink(items);
    playlists->playlist_get_all_items(active, sink);
    return items;
}

}  // namespace

std::string build_xspf_text(const metadb_handle_list& items) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n"
        "\t<trackList>\n";
    auto db = try_service<metadb>();
    if (db) db->database_lock();
    try {
        for (const auto& item : items)
            if (const file_info* info = item->get_info_locked())
                track_lines(out, *info, item->get_length());
    } catch (...) {
        if (db) db->database_unlock();
        throw;
    }
    if (db) db->database_unlock();
    out += "\t</trackList>\n</playlist>\n";
    return out;
}

void export_xspf(const std::string& path) {
    try {
        std::string text = build_xspf_text(active_playlist_items());
        auto fs = try_service<filesystem>();
        if (!fs) throw std::runtime_error("the host offers no file system");
        // The host writes it whole or not at all: a failed save keeps the old file.
        file_replace(*fs, path, text);
    } catch (const std::exception& e) {
        console_printf("foo_mixdrift: failed to save '%s': %s", path, e.what());
    }
}

}  // namespace mxd
