/*
 * Turns the module's context-menu sets into a flat, ordered list of items, and finds, displays and
 * executes items from it. Collecting traces the parents of a set up to the root, sorts the sets
 * that get there and then copies out their items; the other functions take that list or one item
 * of it. Handles go to the services as raw pointers borrowed from the caller's selection, which
 * must stay alive during the call.
 */
#include "host/common/menus/context_menu.h"

#include <algorithm>

#include "host/common/menus/module_services.h"
#include "sdk/string_sink.h"

namespace host {

namespace {

// A parent cycle among the module's groups must not loop forever.
constexpr int max_depth = 32;

struct placed_set {
    service_ptr_t<contextmenu_item_simple> set;
    std::vector<std::string> popups;
    std::vector<double> order;  // popup priorities outermost first, then the set's own
};

// Walks from parent up to the root; false when it never gets there.
bool place(const GUID& parent, const std::vector<service_ptr_t<contextmenu_group_popup>>& groups,
           placed_set& out) {
    GUID at = parent;
    for (int depth = 0; depth < max_depth; ++depth) {
        if (at == contextmenu_groups::root) return true;
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const auto& g) { return g->get_guid() == at; });
        // An unregistered parent leaves out partly filled; the caller then drops it.
        if (it == groups.end()) return false;
        std::string caption;
        string_sink_std sink(caption);
        (*it)->get_display_string(sink);
        // Ancestors are met innermost first, so each goes to the front: a set of priority 3 in
        // popup B (2) inside popup A (1) gets popups {A, B} and, once its own priority is added,
        // order {1, 2, 3}.
        out.popups.insert(out.popups.begin(), caption);
        out.order.insert(out.order.begin(), (*it)->get_sort_priority());
        at = (*it)->get_parent();
    }
    return false;
}

std::string path_of(const context_item& item) {
    std::string path;
    for (const auto& p : item.popups) path += p + "/";
    return path + item.name;
}

}  // namespace

std::vector<context_item> collect_context_items(const module_services& module) {
    auto groups = module.services<contextmenu_group_popup>();
    std::vector<placed_set> sets;
    for (auto& set : module.services<contextmenu_item_simple>()) {
        placed_set placed;
        placed.set = set;
        if (!place(set->get_parent(), groups, placed)) continue;
        placed.order.push_back(set->get_sort_priority());
        sets.push_back(std::move(placed));
    }
    // Vectors compare element by element, so {1, 5} comes before {2, 0} and {1} before {1, 0}; the
    // stable sort keeps sets with equal chains in registration order.
    std::stable_sort(sets.begin(), sets.end(),
                     [](const placed_set& a, const placed_set& b) { return a.order < b.order; });

    std::vector<context_item> items;
    for (auto& placed : sets) {
        for (uint32_t i = 0; i < placed.set->get_num_items(); ++i) {
            context_item item;
            item.set = placed.set;
            item.index = i;
            item.guid = placed.set->get_item_guid(i);
            string_sink_std name(item.name);
            placed.set->get_item_name(i, name);
            string_sink_std description(item.description);
            // Text written to the sink before a refusal is not kept.
            if (!placed.set->get_item_description(i, description)) item.description.clear();
            item.popups = placed.popups;
            items.push_back(std::move(item));
        }
    }
    return items;
}

const context_item* find_context_item(const std::vector<context_item>& items,
                                      const std::string& name_or_guid) {
    // Text that parses as a GUID is not tried as a name; among names, the first match in menu
    // order wins.
    if (auto guid = mxd::guid_parse(name_or_guid)) {
        for (const auto& item : items)
            if (item.guid == *guid) return &item;
        return nullptr;
    }
    for (const auto& item : items)
        if (item.name == name_or_guid || path_of(item) == name_or_guid) return &item;
    return nullptr;
}

std::vector<shown_item> context_menu_for(const std::vector<context_item>& items,
                                         const metadb_handle_list& selection) {
    // The entries point into items, which must outlive the result unchanged.
    std::vector<shown_item> shown;
    if (selection.empty()) return shown;
    std::vector<metadb_handle*> raw;
    for (const auto& h : selection) raw.push_back(h.get());
    for (const auto& item : items) {
        std::string caption = item.name;
        string_sink_std sink(caption);
        uint32_t flags = 0;
        if (item.set->context_get_display(item.index, raw.data(), raw.size(), sink, flags))
            shown.push_back({&item, caption});
    }
    return shown;
}

void run_context_item(const context_item& item, const metadb_handle_list& selection) {
    if (selection.empty()) return;
    std::vector<metadb_handle*> raw;
    for (const auto& h : selection) raw.push_back(h.get());
    item.set->context_command(item.index, raw.data(), raw.size(), mxd::guid_null);
}

}  // namespace host
