// Win32 dialogs: create_dialog turns the template into an in-memory DLGTEMPLATEEX and creates a
// modeless dialog from it; a window_handle is the dialog's HWND. The dialog procedure hands
// WM_INITDIALOG, EN_CHANGE of the edits and BN_CLICKED of the check boxes and radio buttons to the
// handler, so a page's code is the same as under the Linux dialog model.
#include <windows.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "sdk/dialog/dialog.h"
#include "sdk/dialog/dialog_resource_win32.h"
#include "sdk/text_win32.h"

namespace {

// Belongs to the dialog window from a successful create_dialog on; freed at WM_NCDESTROY.
struct dialog_state {
    const dialog_template& tmpl;
    dialog_handler& handler;
    bool owned_by_window = false;

    const dialog_control* control(int id) const noexcept {
        if (id == dialog_no_id) return nullptr;
        for (const dialog_control& c : tmpl.controls)
            if (c.id == id) return &c;
        return nullptr;
    }
};

HWND hwnd_of(window_handle dialog) noexcept { return static_cast<HWND>(dialog); }

dialog_state* state_of(HWND dialog) noexcept {
    return reinterpret_cast<dialog_state*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

bool is_button(const dialog_control* c) noexcept {
    return c && (c->kind == dialog_control_kind::check_box ||
                 c->kind == dialog_control_kind::radio_button);
}

// The control of that id if the dialog is one of ours and the template has it: GetDlgItem alone
// would answer dialog_no_id (-1) with the first plain label.
HWND item(window_handle dialog, int id, const dialog_control** found = nullptr) noexcept {
    HWND d = hwnd_of(dialog);
    dialog_state* s = d ? state_of(d) : nullptr;
    const dialog_control* c = s ? s->control(id) : nullptr;
    if (!c) return nullptr;
    if (found) *found = c;
    return GetDlgItem(d, id);
}

void command(HWND dialog, dialog_state& s, WPARAM wp, LPARAM lp) noexcept {
    HWND from = reinterpret_cast<HWND>(lp);
    if (!from) return;  // menus and accelerators
    // The full id; WM_COMMAND itself carries only its low 16 bits.
    const int id = GetDlgCtrlID(from);
    const dialog_control* c = s.control(id);
    if (!c) return;
    const UINT code = HIWORD(wp);
    if (code == EN_CHANGE && c->kind == dialog_control_kind::edit)
        s.handler.on_command(dialog, id, dialog_notification::edit_change);
    else if (code == BN_CLICKED && is_button(c))
        s.handler.on_command(dialog, id, dialog_notification::button_clicked);
}

INT_PTR CALLBACK dialog_proc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
    case WM_INITDIALOG: {
        auto* s = reinterpret_cast<dialog_state*>(lp);
        SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
        s->handler.on_init(dialog);
        return FALSE;  // a page inside a host window leaves the focus to the host
    }
    case WM_COMMAND:
        if (dialog_state* s = state_of(dialog)) command(dialog, *s, wp, lp);
        return TRUE;
    case WM_NCDESTROY:
        if (dialog_state* s = state_of(dialog)) {
            SetWindowLongPtrW(dialog, DWLP_USER, 0);
            if (s->owned_by_window) delete s;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// The module (DLL or program) this code is linked into: its dialogs belong to it.
HINSTANCE this_module() noexcept {
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&dialog_proc), &module);
    return module;
}

std::string template_name(const dialog_template& tmpl) {
    return "dialog template " + std::to_string(tmpl.resource_id);
}

}  // namespace

window_handle create_dialog(const dialog_template& tmpl, window_handle parent,
                            dialog_handler& handler) {
    std::unordered_set<int> ids;
    for (const dialog_control& c : tmpl.controls)
        if (c.id != dialog_no_id && !ids.insert(c.id).second)
            throw std::runtime_error(template_name(tmpl) + " has two controls with id " +
                                     std::to_string(c.id));
    std::vector<uint32_t> resource = mxd::win32::build_dialog_resource(tmpl);
    auto state = std::make_unique<dialog_state>(dialog_state{tmpl, handler});
    // A failed creation destroys the half-made window before returning; the state stays ours.
    HWND dialog = CreateDialogIndirectParamW(
        this_module(), reinterpret_cast<const DLGTEMPLATE*>(resource.data()), hwnd_of(parent),
        dialog_proc, reinterpret_cast<LPARAM>(state.get()));
    if (!dialog)
        throw std::runtime_error(template_name(tmpl) + " could not be created: " +
                                 mxd::windows_error_text(GetLastError()));
    state.release()->owned_by_window = true;
    return dialog;
}

void destroy_dialog(window_handle dialog) noexcept {
    if (dialog) DestroyWindow(hwnd_of(dialog));
}

bool uSetDlgItemText(window_handle dialog, int control_id, std::string_view text) {
    HWND c = item(dialog, control_id);
    return c && SetWindowTextW(c, mxd::to_utf16(text).c_str());
}

std::string uGetDlgItemText(window_handle dialog, int control_id) {
    HWND c = item(dialog, control_id);
    if (!c) return {};
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(c)) + 1, L'\0');
    int got = GetWindowTextW(c, text.data(), static_cast<int>(text.size()));
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return mxd::to_utf8(text);
}

void uButtonSetCheck(window_handle dialog, int control_id, bool checked) {
    const dialog_control* found = nullptr;
    HWND c = item(dialog, control_id, &found);
    if (c && is_button(found))
        SendMessageW(c, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool uButtonGetCheck(window_handle dialog, int control_id) {
    const dialog_control* found = nullptr;
    HWND c = item(dialog, control_id, &found);
    return c && is_button(found) && SendMessageW(c, BM_GETCHECK, 0, 0) == BST_CHECKED;
}
