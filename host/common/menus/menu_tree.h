// The main-menu tree as the host builds it from the module's services, anew every time: groups
// (sections without caption), popups (submenus) and commands, siblings ordered by sort priority.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdk/guid.h"
#include "sdk/service.h"
#include "sdk/services/mainmenu.h"

namespace host {

class module_services;

struct menu_node {
    enum class kind { root, group, popup, command } type = kind::root;
    GUID guid{};
    std::string name;  // popup caption or command name; empty for groups
    std::string description;
    uint32_t priority = 0;
    uint32_t flags = 0;  // a command's mainmenu_commands::flag_* as get_display gave them
    service_ptr_t<mainmenu_commands> commands;  // for a command: its set and index
    uint32_t index = 0;
    std::vector<menu_node> children;
};

// The tree under the host's main-menu group {15D22753-9D30-4929-AA14-5124016F7E68}.
menu_node build_main_menu(const module_services& module);

// A command by its path of names joined by "/" ("\/" for a "/" inside a name, "\\" for a "\";
// groups are not part of paths), or by its GUID; a path that matches no command exactly may
// differ in letter case when exactly one command matches so. Null when none matches.
const menu_node* find_menu_command(const menu_node& root, const std::string& path_or_guid);

// Paths of all commands, for suggestions.
std::vector<std::string> menu_command_paths(const menu_node& root);

// Splits a path at unescaped "/" and unescapes "\/" and "\\".
std::vector<std::string> split_menu_path(const std::string& path);
// Escapes "/" in a name as "\/" and "\" as "\\", so every name comes back whole.
std::string escape_menu_name(const std::string& name);

}  // namespace host
