// info, menu and settings: what the loaded module says about itself.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "host/app/host_app.h"
#include "host/app/host_context.h"
#include "host/common/menus/menu_tree.h"
#include "host/app/module_loader.h"
#include "host/app/terminal_output.h"
#include "host/commands/command.h"
#include "host/commands/json_text.h"
#include "host/commands/module_settings.h"
#include "host/commands/nearest_paths.h"
#include "host/profile/profile.h"
#include "sdk/conf_text.h"
#include "sdk/services/component.h"

namespace host {

namespace {

// The module's own default, which the host does not read from it.
constexpr const char* mxd_default_endpoint = "https://ws.audioscrobbler.com";

// The version getters write into a sink instead of returning text, so the one wanted comes in as a
// member pointer and is called with a sink over s. That lets one helper serve the four getters
// run_info asks. s is declared before the sink that refers to it, and so outlives it.
std::string text_of(componentversion& v, void (componentversion::*get)(string_sink&) noexcept) {
    std::string s;
    string_sink_std sink(s);
    (v.*get)(sink);
    return s;
}

// 32 lower-case hexadecimal digits, as the module wants its keys.
bool is_hex32(const std::string& text) {
    // The length test also rejects the empty string, which the character search alone would pass.
    // An upper-case digit such as 'A' fails the search, so a key in capitals is reported as
    // malformed.
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Where the endpoint is, with any user name or password in it left out.
std::string shown_endpoint(std::string url) {
    const size_t scheme = url.find("://");
    const size_t from = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t at = url.find('@', from);
    // An '@' after the first slash belongs to the path and stays. With no slash at all find gives
    // npos, which is greater than at, so the replacement still happens.
    if (at != std::string::npos && at < url.find('/', from)) url.replace(from, at - from, "***");
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// The configuration file and where each deployment value comes from, never showing a key; an
// unknown name in the file is warned about with the nearest known one.
void print_deployment(const host_context& ctx) {
    // The file is looked for in the directory of the module, not in the working directory.
    const std::filesystem::path conf_path = ctx.module->path().parent_path() / "foo_mixdrift.conf";
    std::vector<std::pair<std::string, std::string>> conf;
    std::ifstream in(conf_path, std::ios::binary);
    // This tells whether the file could be opened, so "(none)" is also printed for one that exists
    // but cannot be read.
    const bool conf_found = static_cast<bool>(in);
    if (in) {
        // For an empty file the insertion sets the fail bit of text, not of in, and str() then
        // gives an empty string to parse.
        std::stringstream text;
        text << in.rdbuf();
        conf = mxd::parse_conf_text(text.str());
    }
    // One deployment value and the two places it can come from; secret decides whether its text
    // may be printed or just its state.
    struct value {
        const char* label;
        const char* env;
        const char* conf_name;
        bool secret;
    };
    // Both loops below use this table: the first to know which names the file may hold, the second
    // to print. A new value needs a row here, or its name in the file is warned about as unknown.
    static const value values[] = {
        {"endpoint base", "MIXDRIFT_ENDPOINT_BASE", "endpoint_base", false},
        {"feed API key", "MIXDRIFT_API_KEY", "api_key", true},
        {"signing API key", "MIXDRIFT_SIGNING_API_KEY", "signing_api_key", true},
        {"signing secret", "MIXDRIFT_SIGNING_SECRET", "signing_secret", true},
    };
    print_line("configuration file: " + conf_path.string() + (conf_found ? "" : " (none)"));
    for (const auto& [name, val] : conf) {
        if (std::any_of(std::begin(values), std::end(values),
                        [&](const value& v) { return name == v.conf_name; }))
            continue;
        // Names are exact, but a name in another letter case is the likeliest slip.
        std::string folded = name;
        for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The first row is taken whatever its distance, so best needs no large starting value. The
        // table is not empty, so nearest is set before the message uses it. On a tie the earlier
        // row stays.
        const value* nearest = nullptr;
        size_t best = 0;
        for (const auto& v : values) {
            size_t d = edit_distance(folded, v.conf_name);
            if (!nearest || d < best) nearest = &v, best = d;
        }
        // A distance of up to 3 earns a suggestion. "API_KEY" fails the exact match above, folds
        // to "api_key" and is 0 away from the known name; "apikey" is 1 away. Anything further is
        // just reported as ignored.
        host_message("mixdrift-host: foo_mixdrift.conf: unknown key '" + name + "'" +
                     (best <= 3 ? std::string(" (did you mean '") + nearest->conf_name + "'?)"
                                : std::string(" (ignored)")));
    }
    // The environment goes before the file, and a variable that is set but empty counts as not
    // set.
    for (const auto& v : values) {
        std::optional<std::string> given;
        const char* source = "environment";
        if (const char* e = std::getenv(v.env); e && *e) {
            given = e;
        } else {
            source = "configuration file";
            // The loop does not stop at a match: if a name comes up more than once, the last value
            // that is not empty wins. source may name the file though nothing was found there,
            // which does no harm because it is printed just when given holds a value.
            for (auto& [name, val] : conf)
                if (name == v.conf_name && !val.empty()) given = val;
        }
        std::string shown;
        // A secret's text must not reach shown: its branches use the source, the format check and,
        // for the hint about quotes, the length and first character. A 32-digit key in double
        // quotes is 34 characters long, so it is malformed and gets that hint.
        if (!v.secret)
            shown = given ? shown_endpoint(*given) + " (" + source + ")"
                          : std::string(mxd_default_endpoint) + " (default: the Last.fm web service)";
        else if (!given)
            shown = "not set";
        else if (is_hex32(*given))
            shown = std::string("set (") + source + ")";
        else
            shown = std::string("set (") + source +
                    ") but malformed (32 lower-case hex digits expected" +
                    (given->size() > 1 && (given->front() == '"' || given->front() == '\'')
                         ? "; quotes are part of the value, remove them)"
                         : ")");
        print_line(std::string(v.label) + ": " + shown);
    }
}

// ctx.module is used without a check, so a module must be loaded before this runs.
int run_info(host_context& ctx, const std::vector<std::string>& args) {
    if (!args.empty()) {
        host_message("mixdrift-host: info takes no arguments");
        return exit_usage;
    }
    for (auto& v : ctx.module->services<componentversion>()) {
        print_line("component: " + text_of(*v, &componentversion::get_component_name));
        print_line("version: " + text_of(*v, &componentversion::get_component_version));
        print_line("about: " + text_of(*v, &componentversion::get_about_message));
        print_line("file name: " + text_of(*v, &componentversion::get_file_name));
    }
    print_line("module path: " + ctx.module->path().string());
    // A failed check is printed but does not change the exit code, which stays exit_ok; a script
    // has to read the line.
    for (auto& check : ctx.module->services<component_installation_validator>())
        print_line(std::string("installation check: ") +
                   (check->is_installed_correctly()
                        ? std::string("ok")
                        : std::string("failed (the file must be named '") +
                              default_module_file_name + "')"));
    print_deployment(ctx);
    print_line("profile: " + ctx.options.profile_dir.string());
    return exit_ok;
}

// Prints the children of node, not node itself, so the caller can pass the root. For a popup
// holding a section with one command, the popup starts at column 0, the section and the command
// both at 2, and the description at 6.
void print_menu_text(const menu_node& node, int depth) {
    for (const auto& c : node.children) {
        std::string indent(static_cast<size_t>(depth) * 2, ' ');
        std::string guid = mxd::guid_format(c.guid);
        switch (c.type) {
            case menu_node::kind::group:
                print_line(indent + "[section] " + guid);
                // A section groups entries without opening a submenu, so its children keep its
                // depth; the popup below adds one.
                print_menu_text(c, depth);
                break;
            case menu_node::kind::popup:
                print_line(indent + c.name + "/ " + guid);
                print_menu_text(c, depth + 1);
                break;
            case menu_node::kind::command:
                print_line(indent + c.name + " " + guid);
                print_line(indent + "    " + c.description);
                break;
            case menu_node::kind::root:
                break;
        }
    }
}

// Gives the children of node as an array and calls itself for sections and popups, so a node
// without children ends the recursion with "[]". Commands carry a description in place of
// children.
std::string menu_json(const menu_node& node) {
    std::string out = "[";
    bool first = true;
    for (const auto& c : node.children) {
        if (!first) out += ",";
        first = false;
        const char* kind = c.type == menu_node::kind::group   ? "section"
                           : c.type == menu_node::kind::popup ? "popup"
                                                              : "command";
        out += "{\"kind\":\"" + std::string(kind) + "\",\"guid\":" +
               json_string(mxd::guid_format(c.guid));
        // Sections have no name in the output, as in the text form; a reader of the JSON has to
        // tell them apart by guid.
        if (c.type != menu_node::kind::group) out += ",\"name\":" + json_string(c.name);
        if (c.type == menu_node::kind::command)
            out += ",\"description\":" + json_string(c.description);
        else
            out += ",\"children\":" + menu_json(c);
        out += "}";
    }
    return out + "]";
}

// The arguments are checked before the tree is built, so a wrong one prints no part of the menu.
// Giving --json twice is the same as giving it once.
int run_menu(host_context& ctx, const std::vector<std::string>& args) {
    bool json = false;
    for (const auto& a : args) {
        if (a == "--json") {
            json = true;
        } else {
            host_message("mixdrift-host: menu: unknown argument '" + a + "'");
            return exit_usage;
        }
    }
    menu_node root = build_main_menu(*ctx.module);
    if (json)
        print_line(menu_json(root));
    else
        print_menu_text(root, 0);
    return exit_ok;
}

int run_settings(host_context& ctx, const std::vector<std::string>& args) {
    // The whole argument list is compared, so --reset-stored counts just when it stands alone;
    // with anything beside it the usage error below is given and nothing is set aside.
    if (args == std::vector<std::string>{"--reset-stored"}) {
        // The module holds what it loaded, and nothing of it counts as changed: nothing is
        // written at exit, so the next start begins from the defaults.
        const size_t rows = ctx.prof->set_settings_aside();
        print_line("the stored settings were set aside (" + std::to_string(rows) +
                   " rows in the profile's settings_backup table); the defaults are used from now "
                   "on");
        return exit_ok;
    }
    if (!args.empty()) {
        host_message("mixdrift-host: settings takes no arguments but --reset-stored");
        return exit_usage;
    }
    for (const auto& line : describe_module_settings(ctx)) print_line(line);
    return exit_ok;
}

}  // namespace

// A const object at namespace scope is private to its source file unless declared extern, so
// without the word other files could not link to it.
extern const command_spec info_command = {
    "info", "", "show the module's identity and configuration",
    "Shows the module's name, version, about text and file name, the result of its installation\n"
    "check, the configuration file's path, the Last.fm endpoint in use, and whether the API keys\n"
    "are set and well-formed (never their values). An unknown key in foo_mixdrift.conf is warned\n"
    "about with the nearest known one.\n\n"
    "Example:\n  mixdrift-host info",
    true, run_info};

extern const command_spec menu_command = {
    "menu", "[--json]", "print the main-menu tree of the module",
    "Prints every main-menu entry of the module, indented, with its name, GUID and description.\n"
    "  --json   the same tree as JSON, for scripts\n\n"
    "Example:\n  mixdrift-host menu",
    true, run_menu};

// The number eighteen in the text is the row count of settings_table in module_settings.cpp and
// has to be changed by hand with it.
extern const command_spec settings_command = {
    "settings", "[--reset-stored]", "show the module's settings and derived lists",
    "Shows the module's eighteen settings and the lists derived from them. The password digest\n"
    "is shown only as set or not set. Change settings with 'mixdrift-host prefs'.\n"
    "  --reset-stored   moves every stored setting (also ones that cannot be read) into the\n"
    "                   profile's settings_backup table, so the module starts from its defaults\n\n"
    "Examples:\n  mixdrift-host settings\n  mixdrift-host settings --reset-stored",
    true, run_settings};

}  // namespace host
