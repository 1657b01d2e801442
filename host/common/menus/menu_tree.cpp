/*
 * Builds the main menu as a tree of nodes and finds commands in it by path or GUID. Building
 * starts at the root group and pulls in, level by level, the groups and commands that name the
 * current node as their parent; the path functions walk the finished tree and treat the children
 * of a plain group as if they stood in its place. Names are escaped when paths are listed and
 * unescaped when a path is split, so both sides must use the same rules. Found nodes are pointers
 * into the tree, which must outlive them unchanged.
 */
#include "host/common/menus/menu_tree.h"

#include <algorithm>
#include <functional>

#include "host/common/menus/module_services.h"
#include "sdk/string_sink.h"
#include "sdk/utf8.h"

namespace host {

namespace {

std::string text_of(const std::function<void(string_sink&)>& get) {
    std::string s;
    string_sink_std sink(s);
    get(sink);
    return s;
}

void attach_children(menu_node& node, std::vector<service_ptr_t<mainmenu_group>>& groups,
                     std::vector<service_ptr_t<mainmenu_commands>>& sets, int depth) {
    if (depth > 32) return;  // a parent cycle among the services must not loop forever
    for (auto& g : groups) {
        if (g->get_parent() != node.guid) continue;
        menu_node child;
        child.guid = g->get_guid();
        child.priority = g->get_sort_priority();
        // Asked of the service itself, so a popup is recognised whichever list it came from.
        auto popup = g.query<mainmenu_group_popup>();
        if (popup) {
            child.type = menu_node::kind::popup;
            child.name = text_of([&](string_sink& s) { popup->get_display_string(s); });
        } else {
            child.type = menu_node::kind::group;
        }
        attach_children(child, groups, sets, depth + 1);
        node.children.push_back(std::move(child));
    }
    for (auto& set : sets) {
        if (set->get_parent() != node.guid) continue;
        uint32_t count = set->get_command_count();
        for (uint32_t i = 0; i < count; ++i) {
            menu_node cmd;
            cmd.type = menu_node::kind::command;
            std::string shown;
            string_sink_std shown_sink(shown);
            uint32_t flags = 0;
            // A command that declines to be displayed gets no node, so neither its path nor its
            // GUID finds it afterwards.
            if (!set->get_display(i, shown_sink, flags)) continue;
            cmd.guid = set->get_command(i);
            // The displayed text becomes part of the command's path; get_name serves only when
            // that text is empty.
            cmd.name = shown.empty() ? text_of([&](string_sink& s) { set->get_name(i, s); }) : shown;
            std::string desc;
            string_sink_std desc_sink(desc);
            if (set->get_description(i, desc_sink)) cmd.description = desc;
            cmd.priority = set->get_sort_priority();
            cmd.flags = flags;
            cmd.commands = set;
            cmd.index = i;
            node.children.push_back(std::move(cmd));
        }
    }
    // Groups were added before commands, so at equal priority the stable sort leaves them first,
    // and otherwise keeps the order of the lists.
    std::stable_sort(node.children.begin(), node.children.end(),
                     [](const menu_node& a, const menu_node& b) { return a.priority < b.priority; });
}

void collect_paths(const menu_node& node, const std::string& prefix, std::vector<std::string>& out) {
    for (const auto& c : node.children) {
        if (c.type == menu_node::kind::group) {
            collect_paths(c, prefix, out);
            continue;
        }
        // A command "A/B" in popup "Tools" is listed as Tools/A\/B, which splits back into "Tools"
        // and "A/B".
        std::string path = prefix.empty() ? escape_menu_name(c.name)
                                          : prefix + "/" + escape_menu_name(c.name);
        if (c.type == menu_node::kind::command)
            out.push_back(path);
        else
            collect_paths(c, path, out);
    }
}

// parts must not be empty and at must be below its size; the recursion keeps this by moving to the
// next part only while one remains.
const menu_node* find_by_path(const menu_node& node, const std::vector<std::string>& parts,
                              size_t at) {
    for (const auto& c : node.children) {
        if (c.type == menu_node::kind::group) {
            if (auto* hit = find_by_path(c, parts, at)) return hit;
            continue;
        }
        if (c.name != parts[at]) continue;
        if (at + 1 == parts.size()) {
            if (c.type == menu_node::kind::command) return &c;
            continue;
        }
        // A miss in one popup does not end the search: a later sibling of the same name may hold
        // the command.
        if (c.type == menu_node::kind::popup)
            if (auto* hit = find_by_path(c, parts, at + 1)) return hit;
    }
    return nullptr;
}

// Every command whose path equals parts apart from letter case.
void find_by_path_folded(const menu_node& node, const std::vector<std::string>& parts, size_t at,
                         std::vector<const menu_node*>& hits) {
    for (const auto& c : node.children) {
        if (c.type == menu_node::kind::group) {
            find_by_path_folded(c, parts, at, hits);
            continue;
        }
        if (stricmp_utf8(c.name, parts[at]) != 0) continue;
        if (at + 1 == parts.size()) {
            if (c.type == menu_node::kind::command) hits.push_back(&c);
        } else if (c.type == menu_node::kind::popup) {
            find_by_path_folded(c, parts, at + 1, hits);
        }
    }
}

const menu_node* find_by_guid(const menu_node& node, const GUID& guid) {
    for (const auto& c : node.children) {
        if (c.type == menu_node::kind::command && c.guid == guid) return &c;
        if (auto* hit = find_by_guid(c, guid)) return hit;
    }
    return nullptr;
}

}  // namespace

menu_node build_main_menu(const module_services& module) {
    menu_node root;
    root.guid = mainmenu_groups::view_playlist_section;
    auto groups = module.services<mainmenu_group>();
    // services() compares class GUIDs exactly, so popups registered under their own class need a
    // query of their own.
    for (auto& p : module.services<mainmenu_group_popup>()) groups.emplace_back(p.get());
    auto sets = module.services<mainmenu_commands>();
    attach_children(root, groups, sets, 0);
    return root;
}

std::vector<std::string> split_menu_path(const std::string& path) {
    // Starting with one empty part means the result is never empty: "" gives one empty part, and
    // "a/" gives "a" and an empty one.
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < path.size(); ++i) {
        // A backslash at the end or before any other character is kept as ordinary text.
        if (path[i] == '\\' && i + 1 < path.size() && (path[i + 1] == '/' || path[i + 1] == '\\')) {
            parts.back() += path[i + 1];
            ++i;
        } else if (path[i] == '/') {
            parts.emplace_back();
        } else {
            parts.back() += path[i];
        }
    }
    return parts;
}

std::string escape_menu_name(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '/' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

const menu_node* find_menu_command(const menu_node& root, const std::string& path_or_guid) {
    if (auto guid = mxd::guid_parse(path_or_guid)) return find_by_guid(root, *guid);
    auto parts = split_menu_path(path_or_guid);
    if (parts.empty()) return nullptr;
    if (auto* exact = find_by_path(root, parts, 0)) return exact;
    // All hits are gathered to tell one from several: with "Play" and "PLAY" in the same menu,
    // "play" gives two hits and so null.
    std::vector<const menu_node*> hits;
    find_by_path_folded(root, parts, 0, hits);
    return hits.size() == 1 ? hits[0] : nullptr;
}

std::vector<std::string> menu_command_paths(const menu_node& root) {
    std::vector<std::string> out;
    collect_paths(root, "", out);
    return out;
}

}  // namespace host
