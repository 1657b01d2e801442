/*
 * Drives one preferences page through its dialog, as a user would by hand. open creates the page
 * instance with the session as its callback and takes the dialog from it; the other calls need
 * both and so follow a successful open. Input and apply or reset go to the page, after which
 * refresh copies the page's state into state_, as it also does when the page reports a change.
 * report translates what the page says about its last apply into an apply_report.
 */
#include "host/services/dialogs/preferences_session.h"

#include "component/preferences/preferences_page_report.h"

namespace host {

std::unique_ptr<preferences_session> preferences_session::open(
    const service_ptr_t<preferences_page_v3>& page, window_handle parent, std::string& error) {
    std::unique_ptr<preferences_session> s(new preferences_session());
    std::string reason;
    string_sink_std sink(reason);
    s->instance_ =
        service_ptr_t<preferences_page_instance>::attach(page->instantiate(parent, s.get(), sink));
    if (!s->instance_) {
        error = "the preferences page could not be opened: " +
                (reason.empty() ? std::string("no reason given") : reason);
        return nullptr;
    }
    // On Linux a page's window is a dialog of the dialog model.
    s->dialog_ = static_cast<dialog_window*>(s->instance_->get_wnd());
    if (!s->dialog_) {
        error = "the preferences page has no dialog";
        // Returning destroys the session, whose destructor releases the instance already created.
        return nullptr;
    }
    // Changes reported during instantiate found no instance to ask, so the first state is read
    // here.
    s->refresh();
    return s;
}

preferences_session::~preferences_session() {
    // The page destroys its dialog with the instance; nothing may call back after this.
    dialog_ = nullptr;
    instance_.release();
}

bool preferences_session::type(size_t index, std::string_view text) {
    // The state is read again even when the dialog refuses the text.
    bool ok = dialog_->user_type(index, text.data(), text.size());
    refresh();
    return ok;
}

bool preferences_session::set_check(size_t index, bool checked) {
    dialog_control_info c{};
    if (!dialog_->get_control(index, c) || c.kind != dialog_control_kind::check_box) return false;
    bool now = false;
    dialog_->get_check(index, now);
    // A click flips the box, so it is sent only when the box differs from the wanted value; a box
    // already right counts as success.
    bool ok = now == checked || dialog_->user_click(index);
    refresh();
    return ok;
}

bool preferences_session::choose(size_t index) {
    dialog_control_info c{};
    if (!dialog_->get_control(index, c) || c.kind != dialog_control_kind::radio_button)
        return false;
    bool ok = dialog_->user_click(index);
    refresh();
    return ok;
}

void preferences_session::apply() {
    instance_->apply();
    refresh();
}

void preferences_session::reset() {
    instance_->reset();
    refresh();
}

apply_report preferences_session::report() const {
    apply_report r;
    auto report = instance_.query<preferences_page_instance_mxd_report>();
    // A page without the report interface yields the report as constructed, with neither refused
    // nor available set here.
    if (!report) return r;
    // Nothing was applied, so corrections and the password outcome are not read.
    if (!report->has_applied()) {
        r.refused = true;
        return r;
    }
    r.available = true;
    for (size_t i = 0; i < report->get_correction_count(); ++i) {
        apply_report::correction c{};
        // The sinks write straight into c, so it is complete before the move; an entry the page
        // fails to deliver is left out.
        string_sink_std label(c.label), entered(c.entered);
        if (report->get_correction(i, c.id, label, entered, c.stored))
            r.corrections.push_back(std::move(c));
    }
    switch (report->get_password_outcome()) {
        case preferences_page_instance_mxd_report::password_replaced:
            r.password = apply_report::password_outcome::replaced;
            break;
        case preferences_page_instance_mxd_report::password_no_hasher:
            r.password = apply_report::password_outcome::not_stored;
            break;
        // Any outcome other than the two above reads as unchanged.
        default:
            r.password = apply_report::password_outcome::unchanged;
    }
    r.top_tags_fetched = report->get_top_tags_fetched();
    return r;
}

// As the player does: the page reports a change, the host asks for the state at once (also while
// the page is still being created or applied, when there may be no instance yet).
void preferences_session::on_state_changed() noexcept {
    refresh();
}

void preferences_session::refresh() noexcept {
    // Without an instance state_ keeps its previous value, which makes early callbacks harmless.
    if (instance_) state_ = instance_->get_state();
}

}  // namespace host
