/*
 * Runs the Windows host's main window: a list of playlists, a list of tracks, a console pane and
 * the menus built from the module's services. Window messages arrive at a static procedure that
 * finds the object and passes them to one handler, which also receives the host's own posted
 * messages for tasks, jobs, playlist changes and console lines. The track list holds no text
 * itself but asks for cells from a snapshot that is rebuilt whenever the shown list changes. A
 * timer lets a script photograph and operate the context menu while that menu's own loop is
 * running.
 */
#include "main_window.h"

#include <commctrl.h>

#include <algorithm>

#include "host/common/playlists/playlist_rules.h"
#include "preferences_window.h"
#include "sdk/text_win32.h"
#include "win_host_app.h"
#include "window_png.h"

namespace winhost {

namespace {

constexpr wchar_t window_class[] = L"mxd_win_host";
// Library commands are numbered from first_command_id upwards, above the fixed items, so that
// run_command can tell them apart and get the index back by subtraction.
enum : UINT { id_preferences = 100, id_exit = 101, first_command_id = 1000 };
enum : int { id_lists = 10, id_items = 11, id_pane = 12 };
constexpr UINT_PTR timer_context = 1;

void add_column(HWND view, int index, const wchar_t* title, int width) {
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.pszText = const_cast<wchar_t*>(title);
    c.cx = width;
    ListView_InsertColumn(view, index, &c);
}

void set_row(HWND view, int row, const std::vector<std::string>& cells) {
    for (size_t i = 0; i < cells.size(); ++i) {
        std::wstring text = mxd::to_utf16(cells[i]);
        // The first cell creates the row and the others fill its remaining columns, so the order
        // matters. The control copies the text, which lets the local string go.
        if (i == 0) {
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = row;
            item.pszText = text.data();
            ListView_InsertItem(view, &item);
        } else {
            ListView_SetItemText(view, row, static_cast<int>(i), text.data());
        }
    }
}

}  // namespace

main_window::main_window(app& a) : app_(a), shown_playlist_(host::no_playlist) {}

main_window::~main_window() {
    // After a normal close WM_DESTROY has already cleared hwnd_, and nothing is destroyed twice.
    if (hwnd_) DestroyWindow(hwnd_);
}

bool main_window::create(std::string& error) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    if (!register_window_class(window_class, window_proc)) {
        error = "cannot register the window class: " + mxd::windows_error_text(GetLastError());
        return false;
    }
    bar_ = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, id_preferences, L"&Preferences...");
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file, MF_STRING, id_exit, L"E&xit");
    AppendMenuW(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
    library_menu_ = CreatePopupMenu();
    AppendMenuW(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(library_menu_), L"&Library");
    // Overlapped windows wait for a window manager under Xvfb: a pop-up with a border instead.
    hwnd_ = CreateWindowExW(WS_EX_APPWINDOW, window_class, L"Mixdrift (Windows host)",
                            WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, 0, 0, 1000, 700, nullptr, bar_,
                            GetModuleHandleW(nullptr), this);
    if (!hwnd_) {
        error = "cannot create the main window: " + mxd::windows_error_text(GetLastError());
        return false;
    }
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    auto child = [&](const wchar_t* cls, DWORD style, int id) {
        HWND c = CreateWindowExW(WS_EX_CLIENTEDGE, cls, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 10,
                                 10, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return c;
    };
    lists_ = child(WC_LISTVIEWW, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, id_lists);
    // With LVS_OWNERDATA the control knows only the number of rows and requests the text of a cell
    // through LVN_GETDISPINFOW when it draws it.
    items_ = child(WC_LISTVIEWW, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA, id_items);
    pane_ = child(L"EDIT", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL, id_pane);
    ListView_SetExtendedListViewStyle(lists_, LVS_EX_FULLROWSELECT);
    ListView_SetExtendedListViewStyle(items_, LVS_EX_FULLROWSELECT);
    add_column(lists_, 0, L"Playlist", 230);
    add_column(lists_, 1, L"Tracks", 50);
    add_column(items_, 0, L"#", 36);
    add_column(items_, 1, L"Artist", 150);
    add_column(items_, 2, L"Title", 190);
    add_column(items_, 3, L"Album", 150);
    add_column(items_, 4, L"Location", 300);
    layout();
    // Only now, with the pane created, can console lines be posted to this window; earlier ones
    // went to standard output alone.
    app_.out.set_pane(hwnd_);
    fill_playlists();
    fill_items();
    // Shows the window without activating it, so the keyboard focus stays where it was.
    ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd_);
    return true;
}

void main_window::layout() {
    RECT r;
    GetClientRect(hwnd_, &r);
    const int pane_height = 150, left_width = 300, gap = 4;
    // A client height of 600 gives lists of 600 - 150 - 4 = 446 and a pane from 450 to 600. The
    // lower bound of 0 keeps a small window from producing negative sizes.
    const int top_height = std::max(0, static_cast<int>(r.bottom) - pane_height - gap);
    MoveWindow(lists_, 0, 0, left_width, top_height, TRUE);
    MoveWindow(items_, left_width + gap, 0, std::max(0, static_cast<int>(r.right) - left_width - gap),
               top_height, TRUE);
    MoveWindow(pane_, 0, top_height + gap, r.right, pane_height, TRUE);
}

// The tree anew from the module's services, every time the menu opens.
void main_window::rebuild_library_menu() {
    while (GetMenuItemCount(library_menu_) > 0) DeleteMenu(library_menu_, 0, MF_BYPOSITION);
    // The pointers in menu_commands_ lead into menu_root_, so they are dropped before the tree is
    // replaced.
    menu_commands_.clear();
    menu_root_ = app_.module ? host::build_main_menu(*app_.module) : host::menu_node{};
    add_menu_nodes(library_menu_, menu_root_);
    if (GetMenuItemCount(library_menu_) == 0)
        AppendMenuW(library_menu_, MF_STRING | MF_GRAYED, 0, L"(no commands)");
}

// Groups are sections between separators; popups are submenus.
void main_window::add_menu_nodes(HMENU menu, const host::menu_node& node) {
    // Recurses with the same HMENU for a group and with a new one for a popup, so nested groups
    // end up in the nearest enclosing popup.
    for (const auto& c : node.children) {
        switch (c.type) {
        case host::menu_node::kind::group: {
            // A separator before a section that shows something, after what came before it.
            const int before = GetMenuItemCount(menu);
            add_menu_nodes(menu, c);
            // The separator goes in afterwards, once it is known that the group added something.
            // With 3 entries before and 5 after, it is inserted at position 3, ahead of the two
            // new ones.
            if (before > 0 && GetMenuItemCount(menu) > before)
                InsertMenuW(menu, static_cast<UINT>(before), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
            break;
        }
        case host::menu_node::kind::popup: {
            HMENU sub = CreatePopupMenu();
            add_menu_nodes(sub, c);
            // A popup that came out empty is shown greyed.
            AppendMenuW(menu, MF_POPUP | (GetMenuItemCount(sub) ? 0 : MF_GRAYED),
                        reinterpret_cast<UINT_PTR>(sub), menu_caption(c.name).c_str());
            break;
        }
        case host::menu_node::kind::command: {
            UINT flags = MF_STRING;
            if (c.flags & mainmenu_commands::flag_disabled) flags |= MF_GRAYED;
            if (c.flags & mainmenu_commands::flag_checked) flags |= MF_CHECKED;
            // The id is derived from the index the command is about to get: the third one becomes
            // 1002 and is stored at index 2. The pointer stays valid until the next rebuild
            // replaces the tree.
            AppendMenuW(menu, flags, first_command_id + menu_commands_.size(), menu_caption(c.name).c_str());
            menu_commands_.push_back(&c);
            break;
        }
        case host::menu_node::kind::root: break;
        }
    }
}

void main_window::run_command(UINT id) {
    if (id == id_preferences) {
        app_.preferences->open();
        return;
    }
    if (id == id_exit) {
        // Leaves by the same way as closing the window, so running jobs are ended first.
        PostMessageW(hwnd_, WM_CLOSE, 0, 0);
        return;
    }
    // Ids that do not belong to the menu as last built are ignored.
    if (id < first_command_id || id - first_command_id >= menu_commands_.size()) return;
    const host::menu_node* c = menu_commands_[id - first_command_id];
    c->commands->execute(c->index, nullptr);
}

void main_window::open_context_menu(POINT at) {
    metadb_handle_list selection;
    // The selection is a list of its own, so a playlist change handled while the menu is open can
    // refill shown_ without changing what the command works on.
    for (int row = ListView_GetNextItem(items_, -1, LVNI_SELECTED); row >= 0;
         row = ListView_GetNextItem(items_, row, LVNI_SELECTED))
        if (static_cast<size_t>(row) < shown_.size()) selection.push_back(shown_[static_cast<size_t>(row)]);
    if (selection.empty() || !app_.module) return;
    context_items_ = host::collect_context_items(*app_.module);
    // A member rather than a local, because on_timer searches it while TrackPopupMenu has not yet
    // returned.
    context_shown_ = host::context_menu_for(context_items_, selection);
    if (context_shown_.empty()) return;

    HMENU menu = CreatePopupMenu();
    std::vector<std::pair<std::string, HMENU>> popups;  // path so far -> its submenu
    for (size_t i = 0; i < context_shown_.size(); ++i) {
        HMENU into = menu;
        std::string path;
        // Walks down the item's popup names and creates the submenus not seen before. For A, then
        // B, the keys are "/A" and "/A/B"; a later item under A reuses the first, and a B under
        // another parent stays separate.
        for (const auto& p : context_shown_[i].item->popups) {
            path += "/" + p;
            auto it = std::find_if(popups.begin(), popups.end(),
                                   [&](const auto& e) { return e.first == path; });
            if (it == popups.end()) {
                HMENU sub = CreatePopupMenu();
                AppendMenuW(into, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), menu_caption(p).c_str());
                popups.emplace_back(path, sub);
                into = sub;
            } else {
                into = it->second;
            }
        }
        // Numbered from 1, since TrackPopupMenu returns 0 when nothing was chosen.
        AppendMenuW(into, MF_STRING, i + 1, menu_caption(context_shown_[i].caption).c_str());
    }
    // Set before the menu opens, because TrackPopupMenu blocks; its message loop still delivers
    // WM_TIMER to this window.
    if (context_script_.choose || context_script_.picture) SetTimer(hwnd_, timer_context, 200, nullptr);
    context_choice_ = 0;
    context_opened_ = false;
    UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                                   at.x, at.y, 0, hwnd_, nullptr));
    // EndMenu closes the menu without a selection, so a script's choice comes through
    // context_choice_ instead of the return value.
    if (context_choice_) chosen = std::exchange(context_choice_, 0u);
    // Destroys the attached submenus as well, so the handles in `popups` need no cleanup of their
    // own.
    DestroyMenu(menu);
    if (chosen == 0 || chosen > context_shown_.size()) return;
    host::run_context_item(*context_shown_[chosen - 1].item, selection);
}

// While the context menu is open (its own message loop runs): the script's picture and choice.
void main_window::on_timer(UINT_PTR id) {
    if (id != timer_context) return;
    // A Windows timer repeats until it is killed; a further step is armed explicitly where it is
    // needed.
    KillTimer(hwnd_, timer_context);
    if (context_script_.picture && !context_opened_) {
        // The keys a person presses to open the first submenu; the menu's loop reads them.
        context_opened_ = true;
        PostMessageW(hwnd_, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(hwnd_, WM_KEYDOWN, VK_RIGHT, 0);
        // The picture is taken on the next tick, which gives the submenu 400 ms to open and be
        // drawn. context_opened_ leads that tick past this branch.
        SetTimer(hwnd_, timer_context, 400, nullptr);
        return;
    }
    if (context_script_.picture) {
        RECT r;
        GetWindowRect(hwnd_, &r);
        context_script_.picture_error = mxd::win::save_screen_png(r, *context_script_.picture);
        context_script_.picture.reset();
    }
    if (context_script_.choose) {
        const std::string wanted = *context_script_.choose;
        context_script_.choose.reset();
        for (size_t i = 0; i < context_shown_.size(); ++i) {
            const auto& s = context_shown_[i];
            std::string path;
            for (const auto& p : s.item->popups) path += p + "/";
            // A script may give the caption, the bare name or the full path, such as "A/B/name"
            // for an item in submenu B of A. The first match in menu order wins.
            if (s.caption == wanted || s.item->name == wanted || path + s.item->name == wanted) {
                // The same numbering from 1 as the menu ids, so open_context_menu treats both
                // alike.
                context_choice_ = static_cast<UINT>(i + 1);
                context_script_.found = true;
                break;
            }
        }
    }
    // Closes the menu even if no item matched; context_choice_ is then still 0 and no command
    // runs.
    EndMenu();
}

void main_window::fill_playlists() {
    // Selecting a row here raises LVN_ITEMCHANGED just as a click does. The flag makes the
    // WM_NOTIFY branch ignore it, so that refilling does not call show_list and set a playlist
    // active.
    filling_ = true;
    ListView_DeleteAllItems(lists_);
    set_row(lists_, 0, {"Media Library", std::to_string(app_.library ? app_.library->size() : 0)});
    if (app_.playlists) {
        const size_t active = app_.playlists->active();
        for (size_t i = 0; i < app_.playlists->count(); ++i)
            set_row(lists_, static_cast<int>(i + 1),
                    {app_.playlists->name(i) + (i == active ? "  (active)" : ""),
                     std::to_string(app_.playlists->items(i).size())});
        // The player shows the active playlist; the library when there is none.
        shown_playlist_ = active;
    }
    // Row 0 is the library and playlist i sits at row i + 1, so playlist 2 is selected at row 3.
    // show_list does the reverse.
    const int row = shown_playlist_ == host::no_playlist ? 0 : static_cast<int>(shown_playlist_ + 1);
    ListView_SetItemState(lists_, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    filling_ = false;
}

void main_window::fill_items() {
    filling_ = true;
    // Index -1 addresses all rows. The selection belongs to row numbers, not tracks, and would
    // otherwise carry over to whatever now stands in those rows.
    ListView_SetItemState(items_, -1, 0, LVIS_SELECTED);
    shown_.clear();
    rows_.clear();
    if (shown_playlist_ == host::no_playlist) {
        if (app_.library) shown_ = app_.library->all();
    } else if (app_.playlists && shown_playlist_ < app_.playlists->count()) {
        shown_ = app_.playlists->items(shown_playlist_);
    }
    // Held while the tags are read with get_info_locked. The text is copied into rows_, so drawing
    // needs no lock later.
    std::lock_guard lock(app_.library->mutex());
    for (size_t i = 0; i < shown_.size(); ++i) {
        const file_info* info = shown_[i]->get_info_locked();
        auto field = [&](const char* name) {
            // A track without info, or without this tag, gets an empty cell.
            const char* v = info ? info->meta_get(name, 0) : nullptr;
            return std::string(v ? v : "");
        };
        rows_.push_back({std::to_wstring(i + 1), mxd::to_utf16(field("artist")),
                         mxd::to_utf16(field("title")), mxd::to_utf16(field("album")),
                         mxd::to_utf16(shown_[i]->get_location())});
    }
    // Comes after rows_ is complete, because from here on the control may ask for any row below
    // this count.
    ListView_SetItemCountEx(items_, static_cast<int>(rows_.size()), 0);
    InvalidateRect(items_, nullptr, TRUE);
    filling_ = false;
}

// A click on a row of the playlists: the library is only shown, a playlist becomes active.
void main_window::show_list(size_t row) {
    if (row == 0) {
        shown_playlist_ = host::no_playlist;
        fill_items();
        return;
    }
    try {
        // Row 0 has returned above, so the subtraction cannot wrap. When activation fails the
        // reason is printed and the playlist's tracks are still shown.
        app_.playlists->set_active(row - 1);
    } catch (const std::exception& e) {
        app_.out.host_line(std::string("cannot make the playlist active: ") + e.what());
    }
    shown_playlist_ = row - 1;
    fill_items();
}

LRESULT CALLBACK main_window::window_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    // CreateWindowExW hands over the object pointer with this message. It is stored with the
    // window for the later ones, and hwnd_ is set here because handlers can run before
    // CreateWindowExW returns.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<main_window*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->hwnd_ = w;
    }
    auto* self = reinterpret_cast<main_window*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    // A message that comes before the pointer is stored gets the default treatment.
    return self ? self->handle(w, message, wp, lp) : DefWindowProcW(w, message, wp, lp);
}

LRESULT main_window::handle(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
    case WM_SIZE:
        // The size message can arrive during creation, before there are child windows to move.
        if (lists_) layout();
        return 0;
    case WM_INITMENUPOPUP:
        if (reinterpret_cast<HMENU>(wp) == library_menu_) rebuild_library_menu();
        return 0;
    case WM_COMMAND:
        // A menu command has lp 0; notifications from controls carry their window handle there and
        // are ignored.
        if (lp == 0) run_command(LOWORD(wp));
        return 0;
    case WM_CONTEXTMENU: {
        if (reinterpret_cast<HWND>(wp) != items_) break;
        // Screen coordinates are signed: the cast to short turns 0xFFF6 into -10, as on a monitor
        // left of the primary one.
        POINT at{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        if (at.x == -1 && at.y == -1) {  // from the keyboard: at the first selected row
            RECT r{};
            int row = ListView_GetNextItem(items_, -1, LVNI_SELECTED);
            // With nothing selected, the first row's position is used.
            ListView_GetItemRect(items_, std::max(row, 0), &r, LVIR_LABEL);
            at = {r.left + 20, r.bottom};
            ClientToScreen(items_, &at);
        }
        open_context_menu(at);
        return 0;
    }
    case WM_NOTIFY: {
        auto* n = reinterpret_cast<NMLISTVIEW*>(lp);
        if (n->hdr.hwndFrom == items_ && n->hdr.code == LVN_GETDISPINFOW) {
            auto* d = reinterpret_cast<NMLVDISPINFOW*>(lp);
            const auto row = static_cast<size_t>(d->item.iItem);
            const auto column = static_cast<size_t>(d->item.iSubItem);
            // The control may ask for a cell that the snapshot does not have, which leaves its
            // buffer as it is. lstrcpynW cuts long text to the buffer, including the terminating
            // NUL.
            if ((d->item.mask & LVIF_TEXT) && row < rows_.size() && column < rows_[row].size())
                lstrcpynW(d->item.pszText, rows_[row][column].c_str(), d->item.cchTextMax);
            return 0;
        }
        // Reacts only to a row becoming selected: the row that loses the selection sends its own
        // notification, and changes made by fill_playlists are masked by filling_.
        if (!filling_ && n->hdr.hwndFrom == lists_ && n->hdr.code == LVN_ITEMCHANGED &&
            (n->uNewState & LVIS_SELECTED) && !(n->uOldState & LVIS_SELECTED))
            show_list(static_cast<size_t>(n->iItem));
        return 0;
    }
    case WM_TIMER:
        on_timer(wp);
        return 0;
    case wm_run_task:
        run_posted_task(lp);
        return 0;
    case wm_jobs_changed:
        app_.jobs->refresh();
        return 0;
    case wm_playlists_changed:
        fill_playlists();
        fill_items();
        return 0;
    case wm_console_line:
        // Passes on ownership of the string in lp, which append_to_pane frees.
        console_output::append_to_pane(pane_, lp);
        return 0;
    case WM_CLOSE:
        // The jobs end first (aborted), their on_done still runs; then the window goes.
        app_.jobs->runner().abort_all();
        // Messages are still dispatched while the jobs wind down, so work posted to this window
        // gets done. A quit message or an error ends the wait early.
        while (app_.jobs->runner().running() > 0) {
            MSG m;
            if (GetMessageW(&m, nullptr, 0, 0) <= 0) break;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        DestroyWindow(w);
        return 0;
    case WM_DESTROY:
        // Tells the destructor that the window is gone; the quit message then ends the thread's
        // message loop.
        hwnd_ = nullptr;
        PostQuitMessage(0);
        return 0;
    default: break;
    }
    return DefWindowProcW(w, message, wp, lp);
}

}  // namespace winhost
