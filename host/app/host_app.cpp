/*
 * Parses the command line, then runs one command between the start and the stop of the module.
 * host_main reads the options into the context and picks the command; run_command opens the
 * profile, installs the host's services, loads the module if the command needs it, runs the
 * command and shuts down again. The module's settings are captured once after loading and once
 * before the end, and both captures go to the profile for saving. Failures become a message and an
 * exit code, and a later failure does not replace a code the command has already set to something
 * other than success.
 */
#include "host/app/host_app.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/app/host_context.h"
#include "host/app/module_loader.h"
#include "host/app/secret_file_check.h"
#include "host/app/service_installers.h"
#include "host/app/stored_settings.h"
#include "host/app/terminal_output.h"
#include "host/commands/command.h"
#include "host/commands/module_settings.h"
#include "host/profile/profile.h"
#include "host/services/playlists/playlist_services.h"
#include "host/services/playlists/playlist_sync.h"
#include "sdk/services/component.h"

namespace host {

namespace {

// The link leads to the real executable, so a host started through a symbolic link still looks
// beside the actual file. If the link cannot be read, the bare file name is left, which is
// relative to the current folder.
std::filesystem::path default_module_path() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return default_module_file_name;
    return exe.parent_path() / default_module_file_name;
}

// A variable that is set but empty counts as unset. With neither variable the profile is a folder
// relative to the current one.
std::filesystem::path default_profile_dir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "mixdrift";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "mixdrift";
    return ".mixdrift";
}

void print_overview() {
    std::string text =
        "Usage: mixdrift-host [--module PATH] [--profile DIR] [--lock-wait SECONDS]\n"
        "                     [--request-time SECONDS] COMMAND [ARGS...]\n"
        "       mixdrift-host COMMAND --help\n\n"
        "Loads the Mixdrift module (foo_mixdrift.dll) and drives it as the music player would.\n\n"
        "Options:\n"
        "  --module PATH   the module file (default: foo_mixdrift.dll beside mixdrift-host)\n"
        "  --profile DIR   the profile folder (default: $XDG_DATA_HOME/mixdrift or\n"
        "                  ~/.local/share/mixdrift)\n"
        "  --lock-wait SECONDS  how long to wait for another mixdrift-host writing the same\n"
        "                  profile before giving up (default: 10)\n"
        "  --request-time SECONDS  the longest one feed request may take, however slowly its\n"
        "                  reply comes (default: 60; a love, ban or log-in gets half)\n\n"
        "Commands:\n";
    for (const auto& c : command_table()) {
        std::string line = std::string("  ") + c.name;
        // Pads the name column to 14 characters so the summaries line up. resize also cuts, so a
        // command name must stay under 12 characters to keep a space after it.
        line.resize(14, ' ');
        text += line + c.summary + "\n";
    }
    text += std::string("\n") + exit_code_table;
    print_text(text);
}

// Accepts whole seconds from lowest to 3600 and nothing else: "90" gives 90000 ms, while "10s",
// "-1", an empty text and a number too large for unsigned give nothing. from_chars stops at the
// first character it cannot use, hence the check that it reached the end.
std::optional<std::chrono::milliseconds> seconds_option(std::string_view text, unsigned lowest) {
    unsigned seconds = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty() || seconds > 3600 ||
        seconds < lowest)
        return std::nullopt;
    return std::chrono::seconds(seconds);
}

// The host's version and that of the module it would load (read without loading settings).
int print_versions(host_context& ctx) {
    // Printed before loading, so the host's own version appears even when the module cannot be
    // loaded.
    print_line(std::string("mixdrift-host ") + MXD_VERSION);
    std::string error;
    // Held in a local variable, not in ctx.module: the module is needed only for this print, and
    // neither the profile nor the stored settings are touched.
    auto module = loaded_module::load(ctx.options.module_path, ctx.services, error);
    if (!module) {
        host_message("mixdrift-host: " + error);
        return exit_failure;
    }
    for (auto& v : module->services<componentversion>()) {
        std::string name, version;
        string_sink_std name_sink(name), version_sink(version);
        v->get_component_name(name_sink);
        v->get_component_version(version_sink);
        print_line(name + " " + version + " (" + ctx.options.module_path.string() + ")");
    }
    return exit_ok;
}

int usage_error(const std::string& message) {
    host_message("mixdrift-host: " + message);
    host_message("Try 'mixdrift-host --help'.");
    return exit_usage;
}

// A snapshot of the module's current settings as one byte stream. It is taken after loading and
// again in stop_module, so the two can be compared.
std::string module_settings(host_context& ctx) {
    std::string stream;
    byte_sink_std sink(stream);
    ctx.module->client().get_config(sink);
    return stream;
}

constexpr const char* reset_stored_hint =
    "; 'mixdrift-host settings --reset-stored' sets them aside and starts from the defaults";

// Hands the stored settings to the module and says plainly what it could not take. The module's
// settings as loaded, or unset when it refused them all (nothing is saved then).
std::optional<std::string> read_stored_settings(host_context& ctx) {
    // With nothing stored, set_config is not called and the module keeps the settings it came
    // with.
    auto stored = ctx.prof->load_settings();
    if (stored && !ctx.module->client().set_config(stored->data(), stored->size())) {
        host_message(std::string("mixdrift-host: the stored settings cannot be read: the defaults "
                                 "are used, and the stored ones are kept as they are and not "
                                 "saved over") +
                     reset_stored_hint);
        // The unset result travels through start_module to stop_module, which then skips saving;
        // returning the defaults here would let them be saved over the stored settings.
        return std::nullopt;
    }
    // Read back from the module instead of reusing the stored bytes, because a stream accepted as
    // a whole may still hold single settings the module did not take.
    std::string loaded = module_settings(ctx);
    if (stored) {
        const std::vector<GUID> refused = settings_not_taken(*stored, loaded);
        std::string names;
        for (const GUID& guid : refused) names += (names.empty() ? "" : ", ") + setting_name(guid);
        if (refused.size() == 1)
            host_message("mixdrift-host: the stored setting " + names +
                         " cannot be read: its default is used, and the stored value is kept" +
                         reset_stored_hint);
        else if (!refused.empty())
            host_message("mixdrift-host: the stored settings " + names +
                         " cannot be read: their defaults are used, and the stored values are "
                         "kept" + reset_stored_hint);
    }
    // Checked apart from the stored stream, so it is reported even when there is no current one.
    if (ctx.prof->has_unreadable_settings())
        host_message(std::string("mixdrift-host: settings stored by an earlier version cannot be "
                                 "read: they are kept aside in the profile") +
                     reset_stored_hint);
    return loaded;
}

// Loads the module with its stored settings and runs its start-up hooks. `settings_at_start` is
// the module's settings as loaded (unset when the stored ones cannot be read: nothing is saved).
bool start_module(host_context& ctx, std::optional<std::string>& settings_at_start) {
    std::string error;
    // The only step here that makes start-up fail; the problems found further down are reported
    // and the run goes on.
    ctx.module = loaded_module::load(ctx.options.module_path, ctx.services, error);
    if (!ctx.module) {
        host_message("mixdrift-host: " + error);
        return false;
    }
    // The settings come before services_init and the on_init hooks, so those already see the
    // stored values.
    settings_at_start = read_stored_settings(ctx);
    ctx.module->client().services_init(true);
    // Once per command, as the file is read once per command.
    if (auto warning =
            exposed_secret_warning(ctx.module->path().parent_path() / "foo_mixdrift.conf"))
        host_message(*warning);
    for (auto& check : ctx.module->services<component_installation_validator>())
        if (!check->is_installed_correctly())
            host_message("mixdrift-host: the module is installed as '" +
                         ctx.options.module_path.filename().string() +
                         "', but it must be named '" + default_module_file_name +
                         "'; it may not work as intended");
    for (auto& hook : ctx.module->services<initquit>()) hook->on_init();
    return true;
}

// Waits for background work, runs the quit hooks and saves the settings this process changed.
bool stop_module(host_context& ctx, const std::optional<std::string>& settings_at_start) {
    // These run while the module is still fully up, before its quit hooks, because jobs being
    // waited for may still use it. They run even when no module was loaded.
    for (auto& hook : ctx.before_exit) hook();
    ctx.before_exit.clear();
    if (!ctx.module) return true;
    for (auto& hook : ctx.module->services<initquit>()) hook->on_quit();
    bool ok = true;
    // Unset when the module refused the stored settings: skipping the save leaves them untouched.
    if (settings_at_start) {
        // A failed save is caught here so that services_init(false) below still runs; the caller
        // learns of it from the result.
        try {
            std::string stream = module_settings(ctx);
            // The module always writes its settings; an empty stream means it could not.
            if (stream.empty()) throw std::runtime_error("the module gave no settings");
            ctx.prof->save_changed_settings(*settings_at_start, stream);
        } catch (const std::exception& e) {
            host_message(std::string("mixdrift-host: cannot save the settings: ") + e.what());
            ok = false;
        }
    }
    ctx.module->client().services_init(false);
    return ok;
}

int run_command(host_context& ctx, const command_spec& cmd, const std::vector<std::string>& args) {
    std::string error;
    // Opened before anything else, so a profile that stays locked beyond lock_wait ends the run
    // before the module is loaded.
    ctx.prof = profile::open(ctx.options.profile_dir, error, ctx.options.lock_wait);
    if (!ctx.prof) {
        host_message("mixdrift-host: " + error);
        return exit_failure;
    }
    // Must come before start_module, since the module is loaded against the services registered
    // here.
    install_host_services(ctx);
    std::optional<std::string> settings_at_start;
    // A command that needs no module leaves ctx.module empty, and stop_module then only runs the
    // before_exit hooks.
    if (cmd.loads_module && !start_module(ctx, settings_at_start)) return exit_failure;
    // Starts as failure so that a command that throws needs no assignment in the handler.
    int code = exit_failure;
    try {
        code = cmd.run(ctx, args);
    } catch (const std::exception& e) {
        // Still wait for the jobs it started and save the settings before the module goes.
        host_message(std::string("mixdrift-host: ") + e.what());
    }
    // Copies in players of what the command changed outside a job; one that failed says so.
    if (playlist_sync* sync = playlist_sync_of(ctx)) {
        sync->flush();
        // Only a success is turned into a failure; a more specific code from the command is kept.
        if (sync->failures() > 0 && code == exit_ok) code = exit_failure;
    }
    // stop_module stands first in the condition so that it runs whatever the code is; the other
    // way round, a failed command would skip the shutdown and the saving.
    if (!stop_module(ctx, settings_at_start) && code == exit_ok) code = exit_failure;
    return code;
}

}  // namespace

int host_main(int argc, char** argv) {
    host_context ctx;
    ctx.options.module_path = default_module_path();
    ctx.options.profile_dir = default_profile_dir();
    ctx.options.stdin_is_terminal = isatty(STDIN_FILENO) == 1;
    ctx.options.stderr_is_terminal = isatty(STDERR_FILENO) == 1;

    int i = 1;
    bool want_version = false;
    // Host options end at the first argument without a leading '-'; what follows the command name
    // belongs to the command. For "--profile p run x" the loop stops at i = 3, the name is "run"
    // and args holds only "x".
    for (; i < argc && argv[i][0] == '-'; ++i) {
        std::string opt = argv[i];
        if (opt == "--help" || opt == "-h") {
            print_overview();
            return exit_ok;
        }
        if (opt == "--version") {
            // Only noted here, so that a --module given after --version still decides which module
            // is asked.
            want_version = true;
            continue;
        }
        // The value is taken by moving i on, so it is not read as an option itself. Without a
        // following argument the test fails and the option ends in the usage error at the bottom
        // of the loop.
        if (opt == "--lock-wait" && i + 1 < argc) {
            auto seconds = seconds_option(argv[++i], 0);
            if (!seconds) return usage_error("--lock-wait needs a number of seconds from 0 to 3600");
            ctx.options.lock_wait = *seconds;
            continue;
        }
        if (opt == "--request-time" && i + 1 < argc) {
            auto seconds = seconds_option(argv[++i], 1);
            if (!seconds) return usage_error("--request-time needs a number of seconds from 1 to 3600");
            ctx.options.request_time = *seconds;
            continue;
        }
        if ((opt == "--module" || opt == "--profile") && i + 1 < argc) {
            (opt == "--module" ? ctx.options.module_path : ctx.options.profile_dir) = argv[++i];
            continue;
        }
        return usage_error("unknown option '" + opt + "'");
    }
    // Takes precedence over a command given on the same line, which is then not run.
    if (want_version) return print_versions(ctx);
    if (i >= argc) return usage_error("no command given");
    std::string name = argv[i++];
    const command_spec* cmd = nullptr;
    for (const auto& c : command_table())
        if (name == c.name) cmd = &c;
    if (!cmd) return usage_error("unknown command '" + name + "'");
    std::vector<std::string> args(argv + i, argv + argc);
    // Help is answered wherever it stands among the arguments, before the profile is opened, so it
    // works without a usable profile or module.
    for (const auto& a : args)
        if (a == "--help" || a == "-h") {
            print_text(std::string("Usage: mixdrift-host ") + cmd->name + " " + cmd->usage + "\n\n" +
                       cmd->help);
            return exit_ok;
        }
    // Catches what run_command does not handle itself, such as an exception while opening the
    // profile or starting the module.
    try {
        return run_command(ctx, *cmd, args);
    } catch (const std::exception& e) {
        host_message(std::string("mixdrift-host: ") + e.what());
        return exit_failure;
    }
}

}  // namespace host
