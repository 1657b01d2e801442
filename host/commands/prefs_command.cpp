// prefs: the module's preferences page as a person would see and use it.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/app/host_context.h"
#include "host/app/module_loader.h"
#include "host/app/terminal_output.h"
#include "host/commands/command.h"
#include "host/services/dialogs/dialog_text.h"
#include "host/services/dialogs/preferences_session.h"
#include "host/services/dialogs/secret_input.h"
#include "sdk/services/core_api.h"
#include "sdk/utf8.h"

namespace host {

namespace {

// The first three act on a control the user names; password finds its box by style, and reset
// concerns the whole page.
enum class edit_kind { set_text, check, choose, password, reset };

// One edit as given on the command line.
struct edit_request {
    edit_kind kind;
    std::string control;  // what the user named it
    std::string value;    // the text for set_text, "on"/"off" for check
};

// An edit whose control is found and fits it.
struct edit_step {
    edit_kind kind;
    // The control's control_view::index, used both for the session's calls and to look up its name
    // in the controls. It stays 0 and unread for a reset.
    size_t index = 0;
    std::string value;
};

// apply is a flag and not one of the edits, so its place does not matter: '--apply --set A=1'
// still sets first and applies after.
struct prefs_request {
    std::vector<edit_request> edits;
    bool apply = false;
};

void error_line(const std::string& text) {
    host_message("mixdrift-host: prefs: " + text);
}

// Checks only the form of the arguments; whether the controls exist is left to resolve, once the
// page is open. It prints its own error, and on false `out` may be partly filled and must be
// dropped.
bool parse_args(const std::vector<std::string>& args, prefs_request& out) {
    bool password_given = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Checking for a next word here covers all three options, so the args[++i] below cannot
        // run past the end.
        bool takes_value = a == "--set" || a == "--check" || a == "--choose";
        if (takes_value && i + 1 >= args.size()) {
            error_line(a + " needs a control");
            return false;
        }
        if (a == "--set" || a == "--check") {
            const std::string& pair = args[++i];
            // The first '=' splits the pair, so 'Path=a=b' names the control 'Path' with the text
            // 'a=b'. An empty name is refused, but an empty text is allowed and empties the box.
            size_t eq = pair.find('=');
            if (eq == std::string::npos || eq == 0) {
                // The word given to --set is shown as '...' because it may hold a password typed
                // in the wrong form; --check has no such text and shows it.
                error_line(a + " takes CONTROL=" + (a == "--set" ? "TEXT" : "on|off") + ", not '" +
                           (a == "--set" ? std::string("...") : pair) + "'");
                return false;
            }
            std::string value = pair.substr(eq + 1);
            // Any case is accepted and stored in lower case, since run_prefs later compares the
            // value with exactly "on".
            if (a == "--check") {
                if (stricmp_utf8(value, "on") == 0)
                    value = "on";
                else if (stricmp_utf8(value, "off") == 0)
                    value = "off";
                else {
                    error_line("--check takes on or off, not '" + value + "'");
                    return false;
                }
            }
            out.edits.push_back(
                {a == "--set" ? edit_kind::set_text : edit_kind::check, pair.substr(0, eq), value});
        } else if (a == "--choose") {
            out.edits.push_back({edit_kind::choose, args[++i], ""});
        } else if (a == "--password-stdin") {
            // Once only, because run_prefs keeps a single password and overwrites it after the one
            // edit that uses it.
            if (password_given) {
                error_line("--password-stdin may be given once");
                return false;
            }
            password_given = true;
            // No control name is stored: resolve looks for the page's password box itself.
            out.edits.push_back({edit_kind::password, "", ""});
        } else if (a == "--reset") {
            out.edits.push_back({edit_kind::reset, "", ""});
        } else if (a == "--apply") {
            out.apply = true;
        } else {
            error_line("unknown argument '" + a + "'");
            return false;
        }
    }
    return true;
}

// Used with option_for in one message, such as "'X' is a check box: use --check X=on|off" in
// outline. The label case leaves the switch for the shared return, where a kind added later
// without a case would end up too.
const char* kind_word(dialog_control_kind k) {
    switch (k) {
        case dialog_control_kind::edit:
            return "a box";
        case dialog_control_kind::check_box:
            return "a check box";
        case dialog_control_kind::radio_button:
            return "a radio button";
        case dialog_control_kind::label:
            break;
    }
    return "a label";
}

// A label cannot be edited, hence "nothing": the message then reads 'is a label: use nothing'.
const char* option_for(dialog_control_kind k) {
    switch (k) {
        case dialog_control_kind::edit:
            return "--set CONTROL=TEXT";
        case dialog_control_kind::check_box:
            return "--check CONTROL=on|off";
        case dialog_control_kind::radio_button:
            return "--choose CONTROL";
        case dialog_control_kind::label:
            break;
    }
    return "nothing";
}

// Lists what a user may name, each with its id, as in 'Last.fm User' (1001). Labels are left out
// as they take no edit, and so are controls without a name.
std::string control_names(const std::vector<control_view>& controls) {
    std::string names;
    for (const control_view& c : controls) {
        if (c.kind == dialog_control_kind::label || c.name.empty()) continue;
        if (!names.empty()) names += ", ";
        names += "'" + c.name + "' (" + std::to_string(c.id) + ")";
    }
    return names;
}

// Checks every edit before any is made, so a mistake changes nothing.
bool resolve(const std::vector<edit_request>& edits, const std::vector<control_view>& controls,
             std::vector<edit_step>& steps) {
    // A bad edit is noted and the loop goes on, so one run reports every mistake. On false `steps`
    // holds only the good edits and must not be carried out.
    bool ok = true;
    for (const edit_request& e : edits) {
        if (e.kind == edit_kind::reset) {
            steps.push_back({e.kind, 0, ""});
            continue;
        }
        if (e.kind == edit_kind::password) {
            // The search does not stop at a match, so with several password boxes the last one is
            // used; print_report picks its name the same way.
            const control_view* box = nullptr;
            for (const control_view& c : controls)
                if (c.kind == dialog_control_kind::edit && (c.styles & dialog_style::password))
                    box = &c;
            if (!box) {
                error_line("the page has no password box");
                ok = false;
            } else {
                steps.push_back({e.kind, box->index, ""});
            }
            continue;
        }
        const control_view* c = find_control(controls, e.control);
        if (!c) {
            error_line("the page has no control '" + e.control + "'; its controls are " +
                       control_names(controls));
            ok = false;
            continue;
        }
        // Password and reset edits have left the loop by now, so what remains after set_text and
        // check is choose.
        dialog_control_kind wanted = e.kind == edit_kind::set_text ? dialog_control_kind::edit
                                     : e.kind == edit_kind::check
                                         ? dialog_control_kind::check_box
                                         : dialog_control_kind::radio_button;
        if (c->kind != wanted) {
            error_line("'" + c->name + "' is " + kind_word(c->kind) + ": use " +
                       option_for(c->kind));
            ok = false;
            continue;
        }
        // A password box is also of kind edit and passes the check above, so it has to be caught
        // by its style.
        if (e.kind == edit_kind::set_text && (c->styles & dialog_style::password)) {
            // The text given is never repeated: it may be the password itself.
            error_line("a password is never taken from the command line: use --password-stdin");
            ok = false;
            continue;
        }
        // Every box of the page is a single-line edit, which on Windows cannot hold one.
        if (e.kind == edit_kind::set_text && e.value.find_first_of("\r\n") != std::string::npos) {
            error_line("'" + c->name + "' is a single-line box: its text cannot hold a line break");
            ok = false;
            continue;
        }
        // A copy, because the note below shows both the text as given and the location made from
        // it.
        std::string value = e.value;
        // A box whose label shows a file:// example takes locations, which a plain path never
        // matches.
        if (e.kind == edit_kind::set_text && c->name.find("file://") != std::string::npos &&
            !value.empty() && value[0] == '/') {
            value = "file://" + value;
            print_line("note: '" + c->name + "' takes a file:// location: " + e.value +
                       " is set as " + value);
        }
        steps.push_back({e.kind, c->index, value});
    }
    return ok;
}

// Digits only: '-5', '1.5', ' 7' and the empty text all fail. The size is not looked at, so a
// number too large for its box still counts as one.
bool is_decimal(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// False when a number box was given something that is no number.
bool print_report(const apply_report& r, const std::vector<control_view>& controls) {
    print_line("applied");
    // Without details there are no corrections to judge, so this counts as no bad number.
    if (!r.available) return true;
    bool numbers = true;
    for (const auto& c : r.corrections) {
        // A correction can also be a real number that was changed: '5000' stored as 1000 prints
        // '5000 -> 1000' and keeps the result true. 'abc' prints 'abc is not a number; -> ' and
        // the stored value, and makes the result false for good.
        const bool number = is_decimal(c.entered);
        numbers = numbers && number;
        print_line("  " + c.label + ": " + (c.entered.empty() ? "(empty)" : c.entered) +
                   (number ? "" : " is not a number;") + " -> " + std::to_string(c.stored));
    }
    // The plain word stands in when the page has no password box to take a name from.
    std::string password_name = "password";
    for (const control_view& c : controls)
        if (c.kind == dialog_control_kind::edit && (c.styles & dialog_style::password))
            password_name = c.name;
    // Other outcomes print nothing about the password.
    if (r.password == apply_report::password_outcome::replaced)
        print_line("  " + password_name + ": new password stored");
    else if (r.password == apply_report::password_outcome::not_stored)
        print_line("  " + password_name + ": not stored (the host offers no MD5 hasher)");
    print_line("  top tags fetched: " + std::to_string(r.top_tags_fetched));
    return numbers;
}

// Reads the session at the moment of the call, so it shows the page after whatever edits and apply
// came before. Empty lines get no indent, which would only leave trailing blanks.
void print_page(const std::string& name, preferences_session& session) {
    print_line(name + " preferences");
    for (const std::string& line : render_dialog(session.dialog()))
        print_line(line.empty() ? line : "  " + line);
    print_line(std::string("state: ") + (session.differs()
                                             ? "differs from the stored settings (not applied)"
                                             : "shows the stored settings"));
}

window_handle main_window(host_context& ctx) {
    auto core = service_ptr_t<core_api>::attach(
        static_cast<core_api*>(ctx.services.find_service(core_api::class_guid)));
    // Without a core service the page is opened with a null parent window.
    return core ? core->get_main_window() : nullptr;
}

// The stages run in an order that keeps mistakes harmless: parse, open the page, check every edit,
// read the password, and only then edit, apply and print. Wrong arguments return exit_usage, later
// trouble exit_failure.
int run_prefs(host_context& ctx, const std::vector<std::string>& args) {
    prefs_request request;
    if (!parse_args(args, request)) return exit_usage;

    auto pages = ctx.module->services<preferences_page_v3>();
    if (pages.empty()) {
        error_line("the module has no preferences page");
        return exit_failure;
    }
    // Only the first page is used, even if the module offers more.
    const auto& page = pages.front();
    std::string name;
    // The sink is tied to `name`, which get_name fills through it.
    string_sink_std name_sink(name);
    page->get_name(name_sink);

    std::string error;
    auto session = preferences_session::open(page, main_window(ctx), error);
    if (!session) {
        error_line(error);
        return exit_failure;
    }
    // Taken once, before any edit. The names and indexes used from here on are those of the page
    // as it opened.
    auto controls = describe_controls(session->dialog());
    std::vector<edit_step> steps;
    if (!resolve(request.edits, controls, steps)) return exit_usage;

    std::optional<std::string> password;
    for (const edit_step& s : steps) {
        if (s.kind != edit_kind::password) continue;
        // Read after resolve, so nobody is asked for a password when another edit is wrong, and
        // before the first edit, so a missing line leaves the page untouched.
        password = read_secret_line(controls[s.index].name + ": ", ctx.options.stdin_is_terminal);
        if (!password) {
            error_line("no password on standard input (one line is read); nothing was changed");
            return exit_failure;
        }
    }

    // Remembered for the note at the end, since a reset has an effect of its own without --apply.
    bool reset = false;
    for (const edit_step& s : steps) {
        bool ok = true;
        switch (s.kind) {
            case edit_kind::set_text:
                ok = session->type(s.index, s.value);
                break;
            case edit_kind::check:
                ok = session->set_check(s.index, s.value == "on");
                break;
            case edit_kind::choose:
                ok = session->choose(s.index);
                break;
            case edit_kind::password:
                ok = session->type(s.index, *password);
                // Overwritten with zero characters as soon as it is typed, whether or not the box
                // took it; no later step needs it.
                password->assign(password->size(), '\0');
                break;
            case edit_kind::reset:
                session->reset();
                reset = true;
                break;
        }
        // The first edit refused ends the command before apply. Edits made before it are not taken
        // back here.
        if (!ok) {
            error_line("'" + controls[s.index].name + "' did not take the edit");
            return exit_failure;
        }
    }
    bool numbers = true;
    if (request.apply) {
        session->apply();
        // The report describes the apply just made, so it is read after it.
        const apply_report report = session->report();
        // The page is still printed on a refusal, so the user sees what it held when nothing was
        // applied.
        if (report.refused) {
            print_page(name, *session);
            error_line("nothing was applied");
            return exit_failure;
        }
        numbers = print_report(report, controls);
    }
    print_page(name, *session);
    // With --apply the other settings have been applied as well, so the note would be wrong.
    if (reset && !request.apply)
        print_line(
            "note: Reset has already set the stored password length to 0; every other "
            "setting changes only with --apply");
    // The settings have been applied by now: this exit code tells that a number box got other
    // text, not that nothing changed.
    if (!numbers) error_line("a number box was given text that is not a number");
    return numbers ? exit_ok : exit_failure;
}

}  // namespace

// A const object at namespace scope is local to its file by default; extern lets other files refer
// to this one.
extern const command_spec prefs_command = {
    "prefs",
    "[--set CONTROL=TEXT] [--check CONTROL=on|off] [--choose CONTROL] [--password-stdin] "
    "[--reset] [--apply]",
    "show and edit the module's preferences page",
    "Opens the module's preferences page and shows it as a person would see it: each label with\n"
    "its box, check boxes as [x] / [ ], radio buttons as (o) / ( ), the password box only as the\n"
    "number of its characters, and whether the page differs from the stored settings.\n\n"
    "Edits are made in the order given, as typing and clicks on the page:\n"
    "  --set CONTROL=TEXT      type TEXT into a box\n"
    "  --check CONTROL=on|off  tick or clear a check box\n"
    "  --choose CONTROL        pick a radio button\n"
    "  --password-stdin        type one line read from standard input into the password box\n"
    "                          (on a terminal it is asked for and not shown); a password is\n"
    "                          never taken from the command line or the environment\n"
    "  --reset                 the page's Reset: every control to its default\n"
    "  --apply                 the page's Apply, after all edits; prints what it corrected and\n"
    "                          how many top tags it fetched\n"
    "CONTROL is a control's id (1001), its label without the trailing ' :', or the label's short\n"
    "name up to its first comma, in any case (\"Last.fm User\", \"tracks feed limit\", \"Path\n"
    "Preference\", \"custom users\"). A plain path for Path Preference is set as its file://\n"
    "location. A number box given text that is no number exits with 1. Every edit is checked\n"
    "before any is made: an unknown control or an edit that does not fit it changes nothing.\n"
    "Applied settings are saved when mixdrift-host exits.\n\n"
    "Examples:\n"
    "  mixdrift-host prefs\n"
    "  mixdrift-host prefs --set 'Last.fm User=alice' --password-stdin --apply\n"
    "  mixdrift-host prefs --set 'Tracks Feed Limit=1000' --check 1013=on --apply\n"
    "  mixdrift-host prefs --choose 'Prefer longest tracks' --apply",
    true,
    run_prefs};

}  // namespace host
