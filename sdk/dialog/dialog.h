// Dialogs created from a dialog_template, and the UTF-8 item helpers that read and write their
// controls. The functions are the platform part (sdk/dialog/dialog_model.cpp on Linux); a dialog is
// driven on the host's main thread only.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "sdk/dialog/dialog_template.h"
#include "sdk/services/core_api.h"

enum class dialog_notification : uint8_t {
    edit_change,     // an edit's text changed, by the user or by code (as Windows reports it)
    button_clicked,  // the user clicked a check box or radio button
};

// What a dialog tells the code that created it. Nothing may be thrown back into the dialog.
class dialog_handler {
public:
    // The controls exist and hold their template texts; set them up here.
    virtual void on_init(window_handle dialog) noexcept = 0;
    virtual void on_command(window_handle dialog, int control_id,
                            dialog_notification what) noexcept = 0;

protected:
    virtual ~dialog_handler() = default;
};

// Creates the dialog as a child of parent and calls handler.on_init before returning. The template
// and the handler must outlive the dialog. Throws std::runtime_error with the reason when the
// dialog cannot be created.
window_handle create_dialog(const dialog_template& tmpl, window_handle parent,
                            dialog_handler& handler);
// Null is ignored.
void destroy_dialog(window_handle dialog) noexcept;

// Owns a created dialog.
class dialog_ptr {
public:
    dialog_ptr() noexcept = default;
    explicit dialog_ptr(window_handle dialog) noexcept : dialog_(dialog) {}
    dialog_ptr(dialog_ptr&& o) noexcept : dialog_(std::exchange(o.dialog_, nullptr)) {}
    dialog_ptr& operator=(dialog_ptr&& o) noexcept {
        std::swap(dialog_, o.dialog_);
        return *this;
    }
    ~dialog_ptr() { destroy_dialog(dialog_); }

    window_handle get() const noexcept { return dialog_; }

private:
    window_handle dialog_ = nullptr;
};

// Control texts in UTF-8. Setting an edit's text sends edit_change. False / "" when the dialog has
// no control of that id.
bool uSetDlgItemText(window_handle dialog, int control_id, std::string_view text);
std::string uGetDlgItemText(window_handle dialog, int control_id);

// Check state of a check box or radio button. Setting it never notifies and never touches the
// other radio buttons of the group.
void uButtonSetCheck(window_handle dialog, int control_id, bool checked);
bool uButtonGetCheck(window_handle dialog, int control_id);
