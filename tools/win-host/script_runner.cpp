/*
 * Reads a script file and carries it out line by line against the live window. run_script splits a
 * line into a word and an argument and gives them to runner::step, which acts mostly by sending
 * window messages, so a handler has finished when the step goes on. After a step the queue is
 * drained and check_dialogs looks for a dialog that had no answer. A step that cannot be done
 * throws step_error, which ends the script. Waiting steps keep pumping messages, since the windows
 * live on this same thread.
 */
#include "script_runner.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <vector>

#include "host/common/display_text.h"
#include "host/common/menus/menu_tree.h"
#include "host/common/playlists/playlist_rules.h"
#include "main_window.h"
#include "preferences_window.h"
#include "sdk/abort.h"
#include "sdk/services/http_client.h"
#include "sdk/string_sink.h"
#include "sdk/text_win32.h"
#include "win_files.h"
#include "win_host_app.h"
#include "winhttp_client.h"
#include "window_png.h"

namespace winhost {

namespace {

using clock_type = std::chrono::steady_clock;

// Thrown when a step cannot be done; run_script turns it into the host line with the line number
// and exit code 1.
class step_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Handles everything queued.
void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// Handles messages until `done` holds, sleeping only while nothing is queued.
template <class F>
void pump_until(F&& done) {
    pump();
    while (!done()) {
        // A message ends the sleep early. The 50 ms limit is for conditions that come true without
        // one, such as a clock time or a transfer count.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        pump();
    }
}

// Before a picture: everything painted, and the X server given time to show it.
void settle(HWND w) {
    // RDW_UPDATENOW paints before the call returns; the 300 ms that follow keep handling messages,
    // so other windows can paint too.
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const auto until = clock_type::now() + std::chrono::milliseconds(300);
    pump_until([&] { return clock_type::now() >= until; });
}

// A cell of a tab-separated line, as mixdrift-host prints it.
std::string cell(const char* text) { return host::display_text(text ? text : ""); }

std::wstring menu_string(HMENU menu, int position) {
    wchar_t text[512];
    int n = GetMenuStringW(menu, static_cast<UINT>(position), text, 512, MF_BYPOSITION);
    return std::wstring(text, static_cast<size_t>(std::max(n, 0)));
}

class runner {
public:
    explicit runner(app& a) : app_(a), window_(*a.window), started_(clock_type::now()) {}

    // Runs one step to its end or throws. The wait steps return only when their condition holds;
    // there is no time limit.
    void step(const std::string& word, const std::string& arg) {
        if (word == "menu") return menu(arg);
        if (word == "show") return show(arg);
        if (word == "select") return select(arg);
        if (word == "select-none") {
            ListView_SetItemState(window_.items_view(), -1, 0, LVIS_SELECTED);
            return;
        }
        if (word == "context") return context(arg, false);
        if (word == "context-picture") return context(arg, true);
        if (word == "answer") {
            app_.dialogs.next_answer = mxd::to_utf16(arg);
            return;
        }
        if (word == "prefs-open") {
            if (!app_.preferences->open()) throw step_error("the preferences window did not open");
            return;
        }
        if (word == "prefs-set") return prefs_set(arg);
        if (word == "prefs-click") return click(prefs_control(arg));
        if (word == "prefs-apply") return click(app_.preferences->apply_button());
        if (word == "prefs-close") return app_.preferences->close();
        if (word == "prefs-picture") return picture_of(app_.preferences->frame(), arg);
        if (word == "wait") return wait(0);
        if (word == "wait-running") return wait(count_of(arg));
        if (word == "wait-receiving") {
            // Without a number, or with 0, this waits for one transfer.
            const uint32_t n = static_cast<uint32_t>(std::max<size_t>(count_of(arg), 1));
            return pump_until([n] { return transfers_receiving() >= n; });
        }
        if (word == "abort") return abort();
        if (word == "picture") return picture_of(window_.hwnd(), arg);
        if (word == "print") return print(arg);
        if (word == "playlists") return playlists();
        if (word == "menu-tree") return menu_tree();
        if (word == "fetch") return fetch(arg);
        if (word == "mark") {
            app_.out.listing("== " + arg + "\n");
            return;
        }
        if (word == "clock") {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - started_);
            app_.out.listing("clock: " + std::to_string(ms.count()) + " ms\n");
            return;
        }
        throw step_error("unknown step '" + word + "'");
    }

    // Whatever a step left unanswered.
    void check_dialogs() {
        if (app_.dialogs.unanswered_title.empty()) return;
        // Taken out as it is read, so the same dialog is not reported twice.
        std::string title = std::exchange(app_.dialogs.unanswered_title, "");
        throw step_error("the dialog '" + title + "' opened with no answer (give 'answer PATH' first)");
    }

private:
    void menu(const std::string& path) {
        const auto parts = host::split_menu_path(path);
        HMENU menu = window_.library_menu();
        // The menu is not really shown, so the message a window gets before a popup opens is sent
        // by hand, giving the window its chance to update the entries.
        SendMessageW(window_.hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(1, FALSE));
        for (size_t i = 0; i < parts.size(); ++i) {
            const std::wstring wanted = menu_caption(parts[i]);
            int position = -1;
            for (int p = 0; p < GetMenuItemCount(menu) && position < 0; ++p)
                if (menu_string(menu, p) == wanted) position = p;
            if (position < 0) throw step_error("the menu has no '" + parts[i] + "'");
            if (i + 1 == parts.size()) {
                UINT id = GetMenuItemID(menu, position);
                if (id == static_cast<UINT>(-1)) throw step_error("'" + parts[i] + "' is a submenu");
                if (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED)
                    throw step_error("'" + parts[i] + "' is disabled");
                // A high word of 0 marks the command as coming from a menu. The handler has run
                // when this returns.
                SendMessageW(window_.hwnd(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
                return;
            }
            // The next part of the path is looked up one level down. For "A/B", A must be a
            // submenu and B a command.
            HMENU sub = GetSubMenu(menu, position);
            if (!sub) throw step_error("'" + parts[i] + "' is a command, not a submenu");
            SendMessageW(window_.hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub),
                         MAKELPARAM(position, FALSE));
            menu = sub;
        }
    }

    // The Library menu as a person sees it, opened down to every submenu: one entry a line,
    // submenus with a "/" after the name, two spaces more for each level, "-" for a separator.
    void menu_tree() {
        HMENU menu = window_.library_menu();
        SendMessageW(window_.hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(1, FALSE));
        std::string out;
        list_menu(menu, 0, out);
        app_.out.listing(out);
    }

    void list_menu(HMENU menu, int depth, std::string& out) {
        for (int p = 0; p < GetMenuItemCount(menu); ++p) {
            out += std::string(static_cast<size_t>(depth) * 2, ' ');
            MENUITEMINFOW info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_FTYPE;
            GetMenuItemInfoW(menu, static_cast<UINT>(p), TRUE, &info);
            if (info.fType & MFT_SEPARATOR) {
                out += "-\n";
                continue;
            }
            // "&&" shows one "&"; a single "&" marks the access key.
            const std::wstring shown = menu_string(menu, p);
            std::wstring text;
            for (size_t i = 0; i < shown.size(); ++i) {
                // Skips the marker and keeps what follows: "R&&B &Charts" comes out as "R&B
                // Charts". A lone "&" at the end stays.
                if (shown[i] == L'&' && i + 1 < shown.size()) ++i;
                text += shown[i];
            }
            HMENU sub = GetSubMenu(menu, p);
            out += host::display_text(mxd::to_utf8(text)) + (sub ? "/" : "") + "\n";
            if (sub) list_menu(sub, depth + 1, out);
        }
    }

    void show(const std::string& name) {
        int row = -1;
        if (name == "Media Library") {
            row = 0;
        } else {
            size_t index = app_.playlists->find(name);
            if (index == host::no_playlist) throw step_error("no playlist is named '" + name + "'");
            // Row 0 is the whole library, so playlist index 2 is row 3.
            row = static_cast<int>(index + 1);
        }
        HWND lists = window_.playlists_view();
        // Clearing first leaves the one row selected, as a plain click does.
        ListView_SetItemState(lists, -1, 0, LVIS_SELECTED);
        ListView_SetItemState(lists, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }

    void select(const std::string& text) {
        metadb_handle_ptr track = app_.library->find_by_artist_dash_title(text);
        const auto& shown = window_.shown_items();
        // The row number is the track's place in shown_items, so a track the library knows but the
        // list does not show is refused. Nothing is deselected: repeated steps build up a
        // selection.
        auto it = track ? std::find(shown.begin(), shown.end(), track) : shown.end();
        if (it == shown.end()) throw step_error("no shown track is '" + text + "'");
        int row = static_cast<int>(it - shown.begin());
        ListView_SetItemState(window_.items_view(), row, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
        ListView_EnsureVisible(window_.items_view(), row, FALSE);
    }

    // The right-click: WM_CONTEXTMENU at the first selected row, as the list view sends it.
    void context(const std::string& arg, bool picture) {
        HWND items = window_.items_view();
        int row = ListView_GetNextItem(items, -1, LVNI_SELECTED);
        if (row < 0) throw step_error("nothing is selected");
        auto& next = window_.next_context();
        // next_context carries the request to the window's menu code and the outcome back. It is
        // reset first so that nothing from an earlier step is read as this one's result.
        next = {};
        if (picture) {
            // settle handles messages, so it runs before the request is filled in.
            settle(window_.hwnd());
            next.picture = arg;
        } else {
            next.choose = arg;
        }
        RECT r{};
        ListView_GetItemRect(items, row, &r, LVIR_LABEL);
        // Forty pixels into the label and halfway down: a row from 20 to 36 gives y = 28.
        // WM_CONTEXTMENU wants screen coordinates, hence the conversion that follows.
        POINT at{r.left + 40, r.top + (r.bottom - r.top) / 2};
        ClientToScreen(items, &at);
        SendMessageW(window_.hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(items), MAKELPARAM(at.x, at.y));
        // The send returns after the handler is done, so the outcome can be read at once. A
        // picture request that is still set means the window did not take it up.
        if (picture && !next.picture_error.empty()) throw step_error("picture: " + next.picture_error);
        if (picture && next.picture) throw step_error("the context menu did not open");
        if (!picture && !next.found) throw step_error("the context menu has no '" + arg + "'");
    }

    HWND prefs_control(const std::string& label) {
        HWND c = app_.preferences->find_control(label);
        if (!c) throw step_error("the preferences page has no '" + label + "'");
        return c;
    }

    // A GET through the http_client the module is given, its outcome as one line.
    void fetch(const std::string& url) {
        auto* client = static_cast<http_client*>(app_.services.find_service(http_client::class_guid));
        if (!client) throw step_error("there is no http_client");
        // attach takes over the reference that create_request returns, without adding one; the
        // reply further down is held the same way.
        auto request = service_ptr_t<http_request>::attach(client->create_request("GET"));
        if (!request) throw step_error("the http_client made no request");
        abort_callback_dummy never;
        http_reply* got = nullptr;
        std::string error;
        string_sink_std error_sink(error);
        // A failed request is a result to print, not a failed step: the script goes on.
        if (request->run(url.c_str(), never, &got, error_sink) != io_result::ok) {
            app_.out.listing("fetch: failed: " + error + "\n");
            return;
        }
        auto reply = service_ptr_t<http_reply>::attach(got);
        size_t total = 0, n = 0;
        char buffer[4096];
        while (reply->read(buffer, sizeof buffer, n, never) == io_result::ok && n > 0) total += n;
        app_.out.listing("fetch: HTTP " + std::to_string(reply->get_status()) + ", " +
                         std::to_string(total) + " bytes\n");
    }

    void prefs_set(const std::string& arg) {
        // Split at the first "=": "User=a=b" sets the box User to "a=b".
        size_t eq = arg.find('=');
        if (eq == std::string::npos) throw step_error("prefs-set needs LABEL=TEXT");
        // As typing does: the box's text changes and it tells the page (EN_CHANGE).
        SetWindowTextW(prefs_control(arg.substr(0, eq)), mxd::to_utf16(arg.substr(eq + 1)).c_str());
    }

    void click(HWND button) {
        if (!button || !IsWindowEnabled(button)) throw step_error("the button is not there or disabled");
        SendMessageW(button, BM_CLICK, 0, 0);
    }

    // Digits only, so a sign or a space is refused. "12" builds as 1, then 1 * 10 + 2 = 12; an
    // empty argument is 0.
    static size_t count_of(const std::string& arg) {
        if (arg.empty()) return 0;
        size_t n = 0;
        for (char c : arg) {
            if (c < '0' || c > '9') throw step_error("'" + arg + "' is not a number");
            n = n * 10 + static_cast<size_t>(c - '0');
        }
        return n;
    }

    // Until no more than `left` jobs run.
    void wait(size_t left) {
        // Jobs finish through this thread's message loop, so the wait must pump rather than block.
        pump_until([&] { return app_.jobs->runner().running() <= left; });
        // Reported once: the first wait after an Abort prints the time and clears it.
        if (abort_clicked_) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - *abort_clicked_);
            abort_clicked_.reset();
            app_.out.host_line("the job ended " + std::to_string(ms.count()) + " ms after Abort");
        }
    }

    void abort() {
        HWND w = app_.jobs->first_window();
        if (!w) throw step_error("no progress window is shown");
        // Taken before the click, so the time the click itself needs is counted.
        abort_clicked_ = clock_type::now();
        if (!app_.jobs->click_abort(w)) throw step_error("the progress window has no Abort button");
    }

    void picture_of(HWND w, const std::string& file) {
        if (!w) throw step_error("the window is not open");
        // Messages handled in settle may move or size the window, so its rectangle is read
        // afterwards.
        settle(w);
        RECT r;
        GetWindowRect(w, &r);
        std::string error = mxd::win::save_screen_png(r, file);
        if (!error.empty()) throw step_error("picture: " + error);
    }

    void print(const std::string& name) {
        size_t index = app_.playlists->find(name);
        if (index == host::no_playlist) throw step_error("no playlist is named '" + name + "'");
        auto items = app_.playlists->items(index);
        std::string out;
        // Held over the whole loop: get_info_locked relies on the caller having the lock, and the
        // info pointer is used until the line is built.
        std::lock_guard lock(app_.library->mutex());
        for (size_t i = 0; i < items.size(); ++i) {
            // A track without info gets empty artist and title cells.
            const file_info* info = items[i]->get_info_locked();
            std::string path = items[i]->get_location();
            if (path.rfind("file://", 0) == 0) path.erase(0, 7);
            out += std::to_string(i + 1) + '\t' + cell(info ? info->meta_get("artist", 0) : nullptr) +
                   '\t' + cell(info ? info->meta_get("title", 0) : nullptr) + '\t' + cell(path.c_str()) +
                   '\t' + (app_.playlists->is_selected(index, i) ? "*" : "") + '\n';
        }
        app_.out.listing(out);
    }

    void playlists() {
        std::string out;
        const size_t active = app_.playlists->active();
        for (size_t i = 0; i < app_.playlists->count(); ++i)
            out += std::to_string(i + 1) + '\t' + cell(app_.playlists->name(i).c_str()) + '\t' +
                   std::to_string(app_.playlists->items(i).size()) + '\t' + (i == active ? "*" : "") + '\n';
        app_.out.listing(out);
    }

    app& app_;
    main_window& window_;
    clock_type::time_point started_;
    std::optional<clock_type::time_point> abort_clicked_;
};

}  // namespace

int run_script(app& a, const std::wstring& path) {
    // Two failures are told apart: an exception means the reading failed, an empty optional that
    // there is no such file. Both end with 2.
    std::optional<std::string> text;
    try {
        text = read_whole_file(path);
    } catch (const std::exception& e) {
        a.out.host_line(e.what());
        return 2;
    }
    if (!text) {
        a.out.host_line("no script '" + mxd::to_utf8(path) + "'");
        return 2;
    }
    // Set before the first step, as a step may open a dialog; it is not reset at the end.
    a.dialogs.scripted = true;
    runner r(a);
    size_t line_no = 0;
    size_t start = 0;
    while (start < text->size()) {
        size_t end = text->find('\n', start);
        std::string line = text->substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Without a final newline the rest of the text is the last line; with one, the loop ends
        // and no empty line is added.
        start = end == std::string::npos ? text->size() : end + 1;
        // Counts blank and comment lines too, so the number matches an editor's.
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        // Everything after the first space, further spaces included: "show My List" gives "show"
        // and "My List".
        const std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
        try {
            r.step(word, arg);
            // Messages the step posted are handled before the dialog check, so a dialog they open
            // counts against this line.
            pump();
            r.check_dialogs();
        } catch (const std::exception& e) {
            a.out.host_line("script line " + std::to_string(line_no) + ": " + e.what());
            return 1;
        }
    }
    return 0;
}

}  // namespace winhost
