// The Linux dialog model: a dialog is an object holding each control's text and check state, and
// its window_handle is a pointer to its dialog_window interface. The host drives it; the rules of
// auto check boxes and auto radio groups are those of Windows dialogs, so a page behaves the same
// under both.
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "sdk/dialog/dialog.h"
#include "sdk/dialog/dialog_window.h"

namespace {

// Controls are addressed by their index in the template, which stays fixed for the dialog's life;
// find_control turns an id into that index. Methods that take an index check its range first and
// return false for a bad one.
class dialog_model final : public dialog_window {
public:
    // The model has no window tree: the parent matters only to a platform that draws.
    dialog_model(const dialog_template& tmpl, dialog_handler& handler)
        : template_(tmpl), handler_(handler) {
        // Ids must be unique because find_control returns the first match, which would leave a
        // second control with the same id out of reach. dialog_no_id may repeat.
        std::unordered_set<int> ids;
        for (const dialog_control& c : tmpl.controls) {
            if (c.id != dialog_no_id && !ids.insert(c.id).second)
                throw std::runtime_error("dialog template " + std::to_string(tmpl.resource_id) +
                                         " has two controls with id " + std::to_string(c.id));
            // The text is copied, so later changes never touch the template; a null text becomes
            // "". Every button starts unchecked.
            controls_.push_back({c, c.text ? c.text : "", false});
        }
    }

    // The cast to the interface matters: window_of turns the handle back into a dialog_window*, so
    // exactly that pointer must go in.
    window_handle handle() noexcept { return static_cast<dialog_window*>(this); }
    dialog_handler& handler() noexcept { return handler_; }

    /* dialog_window */
    const dialog_template& get_template() noexcept override { return template_; }
    size_t control_count() noexcept override { return controls_.size(); }
    bool get_control(size_t index, dialog_control_info& out) noexcept override {
        if (index >= controls_.size()) return false;
        const dialog_control& c = controls_[index].entry;
        out = {c.id, c.kind, c.rect, c.styles};
        return true;
    }
    // dialog_no_id is never found, since several controls may share it and the first of them would
    // be an arbitrary answer.
    size_t find_control(int id) noexcept override {
        if (id == dialog_no_id) return npos;
        for (size_t i = 0; i < controls_.size(); ++i)
            if (controls_[i].entry.id == id) return i;
        return npos;
    }
    bool get_text(size_t index, string_sink& out) noexcept override {
        if (index >= controls_.size()) return false;
        sink_set(out, controls_[index].text);
        return true;
    }
    bool get_check(size_t index, bool& checked) noexcept override {
        if (!is_button(index)) return false;
        checked = controls_[index].checked;
        return true;
    }
    // An edit notifies even when the new text equals the old one, but not when the copy failed.
    // The handler runs before this returns, so a handler that sets the same edit's text again
    // re-enters here.
    bool set_text(size_t index, const char* text, size_t length) noexcept override {
        if (index >= controls_.size()) return false;
        if (!assign(index, text, length)) return false;
        if (controls_[index].entry.kind == dialog_control_kind::edit)
            notify(index, dialog_notification::edit_change);
        return true;
    }
    bool set_check(size_t index, bool checked) noexcept override {
        if (!is_button(index)) return false;
        controls_[index].checked = checked;
        return true;
    }
    // Only edits accept typing. Going through set_text gives the handler the same single
    // edit_change as a change made by code.
    bool user_type(size_t index, const char* text, size_t length) noexcept override {
        if (index >= controls_.size() || controls_[index].entry.kind != dialog_control_kind::edit)
            return false;
        return set_text(index, text, length);
    }
    // The check state changes before the handler is told, so the handler reads the new state.
    // Without an auto style the click only notifies, and the handler must set the check itself.
    // Clicking a radio button that is already checked leaves it checked and still notifies.
    bool user_click(size_t index) noexcept override {
        if (!is_button(index)) return false;
        control_state& c = controls_[index];
        if (c.entry.styles & dialog_style::auto_check) c.checked = !c.checked;
        if (c.entry.styles & dialog_style::auto_radio) check_in_group(index);
        notify(index, dialog_notification::button_clicked);
        return true;
    }

private:
    struct control_state {
        dialog_control entry;  // as in the template
        std::string text;
        bool checked;
    };

    // Also serves as the range check for the check and click methods.
    bool is_button(size_t index) const noexcept {
        if (index >= controls_.size()) return false;
        auto kind = controls_[index].entry.kind;
        return kind == dialog_control_kind::check_box || kind == dialog_control_kind::radio_button;
    }

    // The callers are noexcept, so running out of memory must end here as false; the old text is
    // then kept. A null text counts as empty whatever the length.
    bool assign(size_t index, const char* text, size_t length) noexcept {
        try {
            controls_[index].text.assign(text ? text : "", text ? length : 0);
            return true;
        } catch (...) {
            return false;
        }
    }

    // A group runs from a group-start control to the next one; only its radio buttons take part.
    void check_in_group(size_t index) noexcept {
        // Searches back to the nearest group start, or to the first control if there is none, then
        // forward to the next start. With group starts at 0 and 3, a click on 1 covers 0 to 2:
        // radio button 1 is checked and any others there are unchecked, while 3 keeps its state.
        size_t begin = index;
        while (begin > 0 && !(controls_[begin].entry.styles & dialog_style::group_start)) --begin;
        size_t end = index + 1;
        while (end < controls_.size() && !(controls_[end].entry.styles & dialog_style::group_start))
            ++end;
        for (size_t i = begin; i < end; ++i)
            if (controls_[i].entry.kind == dialog_control_kind::radio_button)
                controls_[i].checked = (i == index);
    }

    void notify(size_t index, dialog_notification what) noexcept {
        handler_.on_command(handle(), controls_[index].entry.id, what);
    }

    // Both are references, not copies: the template and the handler must outlive the model.
    const dialog_template& template_;
    dialog_handler& handler_;
    std::vector<control_state> controls_;
};

dialog_window* window_of(window_handle dialog) noexcept {
    return static_cast<dialog_window*>(dialog);
}

}  // namespace

// The unique_ptr keeps ownership until on_init has returned. The handler gets the handle as an
// argument there, before the caller has it, and may already use the item helpers on it.
window_handle create_dialog(const dialog_template& tmpl, window_handle /*parent*/,
                            dialog_handler& handler) {
    auto model = std::make_unique<dialog_model>(tmpl, handler);
    model->handler().on_init(model->handle());
    return model.release()->handle();
}

// A null handle stays null through the casts, and deleting null does nothing. The handler is not
// told.
void destroy_dialog(window_handle dialog) noexcept {
    // Every handle of this model comes from create_dialog, so it is a dialog_model.
    delete static_cast<dialog_model*>(window_of(dialog));
}

// False also when the text could not be stored. For an edit, the handler has already run when this
// returns true.
bool uSetDlgItemText(window_handle dialog, int control_id, std::string_view text) {
    dialog_window* w = window_of(dialog);
    if (!w) return false;
    size_t index = w->find_control(control_id);
    return index != dialog_window::npos && w->set_text(index, text.data(), text.size());
}

std::string uGetDlgItemText(window_handle dialog, int control_id) {
    std::string text;
    dialog_window* w = window_of(dialog);
    if (!w) return text;
    size_t index = w->find_control(control_id);
    string_sink_std sink(text);
    if (index != dialog_window::npos) w->get_text(index, sink);
    return text;
}

void uButtonSetCheck(window_handle dialog, int control_id, bool checked) {
    if (dialog_window* w = window_of(dialog)) w->set_check(w->find_control(control_id), checked);
}

// Stays false for a null dialog, an unknown id, or a control that is neither a check box nor a
// radio button.
bool uButtonGetCheck(window_handle dialog, int control_id) {
    bool checked = false;
    if (dialog_window* w = window_of(dialog)) w->get_check(w->find_control(control_id), checked);
    return checked;
}
