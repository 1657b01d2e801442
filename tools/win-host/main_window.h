// The Windows host's main window: a menu bar with the module's main-menu tree (rebuilt from its
// services each time the menu opens, as the player does), the playlists and the shown playlist's
// items in list views, the module's context menu on a right-click of selected items, and the
// console pane.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "host/common/menus/context_menu.h"
#include "host/common/menus/menu_tree.h"
#include "sdk/services/metadb.h"

namespace winhost {

struct app;

class main_window {
public:
    explicit main_window(app& a);
    ~main_window();
    main_window(const main_window&) = delete;
    main_window& operator=(const main_window&) = delete;

    // Creates and shows the window; false with the reason in `error`.
    bool create(std::string& error);
    HWND hwnd() const { return hwnd_; }
    HWND items_view() const { return items_; }
    HWND playlists_view() const { return lists_; }

    // The top-level popup that holds the module's tree ("Library"), and File.
    HMENU library_menu() const { return library_menu_; }

    // What the next context menu does while a script runs: choose the item of that name (or
    // popup path, or caption), or stay open until a picture is taken and then close unchosen.
    struct context_script {
        std::optional<std::string> choose;
        std::optional<std::string> picture;
        bool found = false;
        std::string picture_error;
    };
    context_script& next_context() { return context_script_; }

    // The tracks the items view shows (the shown playlist, or the whole library).
    const metadb_handle_list& shown_items() const { return shown_; }
    // Index of the shown playlist; host::no_playlist for the library.
    size_t shown_playlist() const { return shown_playlist_; }

private:
    static LRESULT CALLBACK window_proc(HWND w, UINT message, WPARAM wp, LPARAM lp);
    LRESULT handle(HWND w, UINT message, WPARAM wp, LPARAM lp);

    void layout();
    void rebuild_library_menu();
    void add_menu_nodes(HMENU menu, const host::menu_node& node);
    void run_command(UINT id);
    void open_context_menu(POINT at);
    void fill_playlists();
    void fill_items();
    void show_list(size_t row);
    void on_timer(UINT_PTR id);

    app& app_;
    HWND hwnd_ = nullptr;
    HWND lists_ = nullptr;
    HWND items_ = nullptr;
    HWND pane_ = nullptr;
    HMENU bar_ = nullptr;
    HMENU library_menu_ = nullptr;
    host::menu_node menu_root_;
    std::vector<const host::menu_node*> menu_commands_;  // by command id - first_command_id
    metadb_handle_list shown_;
    // The items view asks for the texts of the rows it draws (a virtual list view): a library of
    // thousands of tracks is shown at once.
    std::vector<std::vector<std::wstring>> rows_;
    size_t shown_playlist_;
    bool filling_ = false;
    context_script context_script_;
    std::vector<host::context_item> context_items_;
    std::vector<host::shown_item> context_shown_;
    UINT context_choice_ = 0;
    bool context_opened_ = false;  // the script has opened the menu's first submenu
};

}  // namespace winhost
