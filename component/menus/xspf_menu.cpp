/*
 * Offers two menu commands, one loading an XSPF file and one saving to it, both described by rows
 * of one table. The methods that take an index look it up in that table, and execute asks for a
 * file name before it does any work. Loading goes through a generation job, while saving calls the
 * export directly.
 */
#include "menus/xspf_menu.h"

#include <exception>

#include "jobs/start_generation_job.h"
#include "sdk/module/host_calls.h"
#include "sdk/module/runtime.h"
#include "xspf/xspf_export.h"
#include "xspf/xspf_import.h"

namespace mxd {

namespace {

constexpr GUID group_guid = guid_literal("{B8BED196-11BD-4B6E-8853-7428DE90D829}");

// save selects the direction: it is passed to the file dialog and then decides between export and
// import.
struct xspf_command {
    GUID guid;
    const char* name;
    const char* description;
    bool save;
};

constexpr xspf_command commands[] = {
    {guid_literal("{8E8125F3-B90A-4B8C-B066-7CCAE6BA3863}"), "Load XSPF Playlist...",
     "Loads an XSPF (XML Shareable Playlist Format) playlist.", false},
    {guid_literal("{61CA12DD-0B84-4D41-AB51-367266C77E3D}"), "Save To XSPF Playlist...",
     "Saves the active playlist to an XSPF (XML Shareable Playlist Format) playlist.", true},
};
// Bound for the index checks below; an index past the table must not reach commands[i].
constexpr uint32_t command_count = sizeof commands / sizeof commands[0];

}  // namespace

GUID mainmenu_group_mxd_xspf::get_guid() noexcept { return group_guid; }
GUID mainmenu_group_mxd_xspf::get_parent() noexcept { return mainmenu_groups::view_playlist_section; }

GUID mainmenu_commands_mxd_xspf::get_command(uint32_t i) noexcept {
    return i < command_count ? commands[i].guid : guid_null;
}

void mainmenu_commands_mxd_xspf::get_name(uint32_t i, string_sink& out) noexcept {
    if (i < command_count) sink_set(out, commands[i].name);
}

bool mainmenu_commands_mxd_xspf::get_description(uint32_t i, string_sink& out) noexcept {
    if (i >= command_count) return false;
    sink_set(out, commands[i].description);
    return true;
}

// Shows the plain name with no flags set; for an index out of range get_name leaves text as it
// was.
bool mainmenu_commands_mxd_xspf::get_display(uint32_t i, string_sink& text, uint32_t& flags) noexcept {
    flags = 0;
    get_name(i, text);
    return true;
}

GUID mainmenu_commands_mxd_xspf::get_parent() noexcept { return group_guid; }

// The method is noexcept, so an exception that left it would end the program; failures of the
// dialog, the export or the job start are reported on the console instead.
void mainmenu_commands_mxd_xspf::execute(uint32_t i, service_base*) noexcept {
    if (i >= command_count || !main_thread_check()) return;
    try {
        const xspf_command& c = commands[i];
        auto path = uGetOpenFileName(main_window(),
                                     "XSPF Playlists (*.xspf)|*.xspf|All Files (*.*)|*.*", 1,
                                     "xspf", c.name, nullptr, "", c.save);
        if (!path) return;  // cancelled: nothing is started or written
        if (c.save)
            export_xspf(*path);
        else
            start_generation_job(service_new<LoadXSPFPlaylist>(*path));
    } catch (const std::exception& e) {
        console_printf("foo_mixdrift: %s failed: %s", commands[i].name, e.what());
    }
}

}  // namespace mxd
