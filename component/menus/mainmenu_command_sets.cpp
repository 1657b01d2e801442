/*
 * Answers the host's questions about one command set and starts its commands. Indexes run over the
 * fixed commands first and then over the items of an optional list; count() and item_at() hold
 * that split, and an index from the host is checked against count() before use. The list is read
 * live, so the same index can mean another item at the next call.
 */
#include "menus/mainmenu_command_sets.h"

#include <exception>

#include "jobs/start_generation_job.h"
#include "sdk/module/runtime.h"
#include "settings.h"

namespace mxd {

size_t mainmenu_commands_mxd::count() const {
    return spec_.fixed.size() + (spec_.list ? spec_.list->size() : 0);
}

// The caller must have checked index against count(), as the upper end is not tested here. With 3
// fixed commands, index 4 gives list element 1. The pointer leads into the live list, so use it
// before the list can change.
const std::string* mainmenu_commands_mxd::item_at(size_t index) const {
    if (index < spec_.fixed.size() || !spec_.list) return nullptr;
    return &(*spec_.list)[index - spec_.fixed.size()];
}

uint32_t mainmenu_commands_mxd::get_command_count() noexcept {
    return static_cast<uint32_t>(count());
}

GUID mainmenu_commands_mxd::get_command(uint32_t index) noexcept {
    if (index >= count()) return guid_null;
    if (index < spec_.fixed.size()) return spec_.fixed[index].guid;
    // Shortcuts are stored by GUID, so they follow the position in the list, not the name.
    GUID guid = spec_.item_guid_tail;
    // Numbering starts at 1: with 2 fixed commands, index 2 gets Data1 = 1 and index 3 gets 2. The
    // rest of the GUID is shared by all items of the set.
    guid.Data1 = static_cast<uint32_t>(index - spec_.fixed.size() + 1);
    return guid;
}

void mainmenu_commands_mxd::get_name(uint32_t index, string_sink& out) noexcept {
    if (index >= count()) return;
    try {
        if (const std::string* item = item_at(index))
            sink_set(out, *item);
        else
            sink_set(out, menus::compose(spec_.fixed[index].name));
    } catch (...) {
        // Out of memory: the name stays as the host had it.
    }
}

bool mainmenu_commands_mxd::get_description(uint32_t index, string_sink& out) noexcept {
    if (index >= count()) return false;
    try {
        if (const std::string* item = item_at(index))
            sink_set(out, spec_.item_description_before + *item + spec_.item_description_after);
        else
            sink_set(out, menus::compose(spec_.fixed[index].description));
        return true;
    } catch (...) {
        // A text that cannot be composed is reported as no description.
        return false;
    }
}

bool mainmenu_commands_mxd::get_display(uint32_t index, string_sink& text,
                                        uint32_t& flags) noexcept {
    if (index >= count()) return false;
    flags = 0;
    // get_name swallows its own exceptions, so the command is still shown when its name could not
    // be composed.
    get_name(index, text);
    return true;
}

void mainmenu_commands_mxd::execute(uint32_t index, service_base*) noexcept {
    // The lists may have changed since the host counted the commands.
    if (index >= count()) return;
    if (!main_thread_check()) return;
    try {
        menus::job_arguments args;
        menus::job_maker make;
        // List items share one period and one job maker from the set's entry, while each fixed
        // command brings its own.
        if (const std::string* item = item_at(index)) {
            args.name = *item;
            args.period = spec_.item_period;
            make = spec_.item_make;
        } else {
            const menus::fixed_command& command = spec_.fixed[index];
            // A fixed command is about either the configured user, passed as one name, or the
            // whole custom user list, passed in names.
            if (command.source == menus::subject::user_name)
                args.name = cfg_lastfm_user.get();
            else
                args.names = custom_users_list;
            args.period = command.period;
            make = command.make;
        }
        start_generation_job(make(std::move(args)));
    } catch (const std::exception& e) {
        console_printf("foo_mixdrift: unable to start the command: %s", e.what());
    } catch (...) {
        console_print("foo_mixdrift: unable to start the command");
    }
}

}  // namespace mxd
