// info, menu and settings: what the loaded module says about itself.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/app/host_app.h"
#include "host/app/host_context.h"
#include "host/app/menu_tree.h"
#include "host/app/module_loader.h"
#include "host/app/terminal_output.h"
#include "host/commands/command.h"
#include "host/commands/json_text.h"
#include "host/commands/module_settings.h"
#include "sdk/conf_text.h"
#include "sdk/services/component.h"

namespace host {

namespace {

std::string text_of(componentversion& v, void (componentversion::*get)(string_sink&) noexcept) {
    std::string s;
    string_sink_std sink(s);
    (v.*get)(sink);
    return s;
}

// Whether each deployment value is given, without ever showing a value.
void print_deployment_presence(const host_context& ctx) {
    std::vector<std::pair<std::string, std::string>> conf;
    std::ifstream in(ctx.module->path().parent_path() / "foo_mixdrift.conf", std::ios::binary);
    bool conf_found = static_cast<bool>(in);
    if (in) {
        std::stringstream text;
        text << in.rdbuf();
        conf = mxd::parse_conf_text(text.str());
    }
    struct value {
        const char* label;
        const char* env;
        const char* conf_name;
    };
    static const value values[] = {
        {"endpoint base", "MIXDRIFT_ENDPOINT_BASE", "endpoint_base"},
        {"feed API key", "MIXDRIFT_API_KEY", "api_key"},
        {"signing API key", "MIXDRIFT_SIGNING_API_KEY", "signing_api_key"},
        {"signing secret", "MIXDRIFT_SIGNING_SECRET", "signing_secret"},
    };
    print_line(std::string("configuration file: ") + (conf_found ? "found" : "none"));
    for (const auto& v : values) {
        const char* source = nullptr;
        if (const char* e = std::getenv(v.env); e && *e)
            source = "set (environment)";
        else
            for (auto& [name, val] : conf)
                if (name == v.conf_name && !val.empty()) source = "set (configuration file)";
        if (!source)
            source = std::string(v.label) == "endpoint base" ? "default (the Last.fm web service)"
                                                              : "not set";
        print_line(std::string(v.label) + ": " + source);
    }
}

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
    for (auto& check : ctx.module->services<component_installation_validator>())
        print_line(std::string("installation check: ") +
                   (check->is_installed_correctly()
                        ? std::string("ok")
                        : std::string("failed (the file must be named '") +
                              default_module_file_name + "')"));
    print_deployment_presence(ctx);
    print_line("profile: " + ctx.options.profile_dir.string());
    return exit_ok;
}

void print_menu_text(const menu_node& node, int depth) {
    for (const auto& c : node.children) {
        std::string indent(static_cast<size_t>(depth) * 2, ' ');
        std::string guid = mxd::guid_format(c.guid);
        switch (c.type) {
            case menu_node::kind::group:
                print_line(indent + "[section] " + guid);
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
        if (c.type != menu_node::kind::group) out += ",\"name\":" + json_string(c.name);
        if (c.type == menu_node::kind::command)
            out += ",\"description\":" + json_string(c.description);
        else
            out += ",\"children\":" + menu_json(c);
        out += "}";
    }
    return out + "]";
}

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
    if (!args.empty()) {
        host_message("mixdrift-host: settings takes no arguments");
        return exit_usage;
    }
    for (const auto& line : describe_module_settings(ctx)) print_line(line);
    return exit_ok;
}

}  // namespace

extern const command_spec info_command = {
    "info", "", "show the module's identity and configuration",
    "Shows the module's name, version, about text and file name, the result of its installation\n"
    "check, and whether the Last.fm endpoint and API keys are configured (never their values).\n\n"
    "Example:\n  mixdrift-host info",
    true, run_info};

extern const command_spec menu_command = {
    "menu", "[--json]", "print the main-menu tree of the module",
    "Prints every main-menu entry of the module, indented, with its name, GUID and description.\n"
    "  --json   the same tree as JSON, for scripts\n\n"
    "Example:\n  mixdrift-host menu",
    true, run_menu};

extern const command_spec settings_command = {
    "settings", "", "show the module's settings and derived lists",
    "Shows the module's seventeen settings and the lists derived from them. The password digest\n"
    "is shown only as set or not set. Change settings with 'mixdrift-host prefs'.\n\n"
    "Example:\n  mixdrift-host settings",
    true, run_settings};

}  // namespace host
