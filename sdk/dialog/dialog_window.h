// A dialog of the Linux dialog model as a host sees it: every window_handle that create_dialog
// hands out points to one of these. The host renders the controls and acts on them as a user
// would; the notifications reach the handler of the code that created the dialog. The object
// belongs to that code (it lives until destroy_dialog), and crosses the module boundary, so every
// function is noexcept and reports failure by its result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/dialog/dialog_template.h"
#include "sdk/string_sink.h"

struct dialog_control_info {
    int id;  // dialog_no_id for a plain label
    dialog_control_kind kind;
    dialog_rect rect;
    uint32_t styles;  // dialog_style bits
};

class dialog_window {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    // The template the dialog was made from (its size, font and styles; controls as created).
    virtual const dialog_template& get_template() noexcept = 0;

    // Controls in creation order; false past the end.
    virtual size_t control_count() noexcept = 0;
    virtual bool get_control(size_t index, dialog_control_info& out) noexcept = 0;
    // The index of the control with that id, or npos.
    virtual size_t find_control(int id) noexcept = 0;

    virtual bool get_text(size_t index, string_sink& out) noexcept = 0;
    // False for a control that is neither a check box nor a radio button.
    virtual bool get_check(size_t index, bool& checked) noexcept = 0;

    // As code would (SetWindowText / BM_SETCHECK): an edit notifies edit_change, a check never.
    virtual bool set_text(size_t index, const char* text, size_t length) noexcept = 0;
    virtual bool set_check(size_t index, bool checked) noexcept = 0;

    // As a user would. Typing replaces an edit's text and sends edit_change; false for any other
    // kind. A click on a check box or radio button applies its auto style (an auto check box
    // toggles; an auto radio is checked and the other radio buttons of its group unchecked) and
    // sends button_clicked; false for labels and edits.
    virtual bool user_type(size_t index, const char* text, size_t length) noexcept = 0;
    virtual bool user_click(size_t index) noexcept = 0;

protected:
    virtual ~dialog_window() = default;
};
