// The track context menu as the host builds it from the module's services, anew every time: the
// items of every contextmenu_item_simple set whose parent is the host's context-menu root
// {E6E7DC71-114B-4848-928C-2ADC3F86BEB4} or a popup group leading up to it. Each item is one
// command node without sub-items, executed through context_command. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/guid.h"
#include "sdk/service.h"
#include "sdk/services/contextmenu.h"
#include "sdk/services/metadb.h"

namespace host {

class module_services;

struct context_item {
    service_ptr_t<contextmenu_item_simple> set;
    uint32_t index = 0;
    GUID guid{};
    std::string name;
    std::string description;
    // Captions of the popup groups from the root down to the item (outermost first).
    std::vector<std::string> popups;
};

// In menu order: sets by the sort priority of their popup chain, then their own; items in their
// set's order. Sets whose parent chain does not reach the root are left out.
std::vector<context_item> collect_context_items(const module_services& module);

// By GUID, by name, or by the popup path and name joined by "/" ("Last.fm/Last.fm Love Track").
// Null when none matches.
const context_item* find_context_item(const std::vector<context_item>& items,
                                      const std::string& name_or_guid);

struct shown_item {
    const context_item* item;
    std::string caption;
};

// What the menu shows for this selection: nothing at all for an empty selection, otherwise every
// item whose display says shown, with the caption it builds.
std::vector<shown_item> context_menu_for(const std::vector<context_item>& items,
                                         const metadb_handle_list& selection);

// Executes the item on the selection; nothing for an empty selection.
void run_context_item(const context_item& item, const metadb_handle_list& selection);

}  // namespace host
