/*
 * Runs the preferences page: it fills the dialog from the settings, tells the host about edits and
 * stores the boxes on Apply. create makes the dialog with this object as its handler, and on_init
 * then keeps the window and loads the boxes. Three tables pair control ids with settings, so that
 * loading, comparing and resetting walk the same rows. shows_settings_ ties the steps together:
 * on_init and reset set it, and apply refuses while it is false. An Apply also records its
 * corrections, password outcome and tag count for the getters at the end.
 */
#include "preferences/preferences_page_instance_mxd.h"

#include <exception>
#include <span>

#include "lastfm/feed_requests.h"
#include "preferences/preferences_dialog.h"
#include "preferences/preferences_rules.h"
#include "sdk/module/host_calls.h"
#include "sdk/module/runtime.h"
#include "settings.h"

namespace mxd {

namespace {

// Holds a reference to the setting, so the table reads the live value and never a copy that could
// go stale.
struct text_box {
    int id;
    cfg_string& setting;
    const char* reset_text;
};

// reset_value is what Reset puts in the box; the allowed range is not kept here but chosen in
// apply_settings.
struct number_box {
    int id;
    cfg_int_t<unsigned>& setting;
    unsigned reset_value;
};

// Needs no reset value, because show_defaults clears all the check boxes.
struct check_box {
    int id;
    cfg_int_t<bool>& setting;
};

// The password box is left out, since it shows a placeholder and not its setting. apply_settings
// stores these boxes one by one, so a new row here is loaded, compared and reset, but also needs a
// line there.
std::span<const text_box> text_boxes() {
    static const text_box boxes[] = {
        {idc_lastfm_user, cfg_lastfm_user, defaults::lastfm_user},
        {idc_custom_users, cfg_custom_users, ""},
        {idc_custom_tags, cfg_custom_tags, defaults::custom_tags},
        {idc_path_preference, cfg_path_preference, ""},
    };
    return boxes;
}

// As with the text boxes, a new row needs its own store step in apply_settings, where its range
// and its place in the order are decided.
std::span<const number_box> number_boxes() {
    static const number_box boxes[] = {
        {idc_tracks_feed_limit, cfg_tracks_feed_limit, defaults::tracks_feed_limit},
        {idc_social_feed_limit, cfg_social_feed_limit, defaults::social_feed_limit},
        {idc_similar_artists_feed_limit, cfg_similar_artists_feed_limit,
         defaults::similar_artists_feed_limit},
        {idc_similar_tracks_feed_limit, cfg_similar_tracks_feed_limit,
         defaults::similar_tracks_feed_limit},
        {idc_similar_tracks_recursion_limit, cfg_similar_tracks_recursion_limit,
         defaults::similar_tracks_recursion_limit},
        {idc_top_tags_feed_limit, cfg_top_tags_feed_limit, defaults::top_tags_feed_limit},
    };
    return boxes;
}

// These rows are complete in themselves: apply_settings walks this table too.
std::span<const check_box> check_boxes() {
    static const check_box boxes[] = {
        {idc_output_unmatched, cfg_output_unmatched},
        {idc_prefix_lfm, cfg_prefix_lfm},
        {idc_partial_title_matches, cfg_partial_title_matches},
        {idc_tolerant_matching, cfg_tolerant_matching},
    };
    return boxes;
}

// Radio button of cfg_track_preference value n (1 to 6) is first_radio + n - 1.
constexpr int first_radio = idc_prefer_highest_bitrate;
// Relies on the six ids being consecutive. Value 3, for example, is 1015 + 3 - 1 = 1017,
// idc_prefer_longest.
constexpr unsigned radio_count = 6;

// The label before a box in the template, without its trailing " :".
std::string box_label(int box) {
    const auto& controls = preferences_dialog_template.controls;
    // Starts at 1 so that controls[i - 1] exists. For idc_tracks_feed_limit the row before holds
    // "Tracks Feed Limit :", which is returned as "Tracks Feed Limit".
    for (size_t i = 1; i < controls.size(); ++i) {
        if (controls[i].id != box) continue;
        if (controls[i - 1].kind != dialog_control_kind::label) break;
        std::string label = controls[i - 1].text;
        while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
        return label;
    }
    // Reached when the id is not in the template or the row before it is no label; the caller then
    // gets the number, such as "1015", as the name.
    return std::to_string(box);
}

}  // namespace

preferences_page_instance_mxd::preferences_page_instance_mxd(
    preferences_page_callback* callback) noexcept
    : callback_(callback) {}

void preferences_page_instance_mxd::create(window_handle parent) {
    try {
        dialog_ = dialog_ptr(create_dialog(preferences_dialog_template, parent, *this));
    } catch (...) {
        // on_init may already have stored the window before the failure, so the handle is cleared
        // before the exception goes on to the caller.
        wnd_ = nullptr;
        throw;
    }
}

window_handle preferences_page_instance_mxd::get_wnd() noexcept {
    return wnd_;
}

uint32_t preferences_page_instance_mxd::get_state() noexcept {
    try {
        // Reset is offered in either case; the comparison decides just whether Apply is.
        return differs() ? state_resettable | state_changed : state_resettable;
    } catch (...) {
        // Offering Apply is the safe answer when the dialog cannot be compared.
        return state_resettable | state_changed;
    }
}

void preferences_page_instance_mxd::apply() noexcept {
    if (!shows_settings_) {
        // The boxes do not show the settings: applying them would store whatever they hold.
        console_print(
            "foo_mixdrift: the preferences were not applied: the page could not show the stored "
            "settings");
        return;
    }
    try {
        // Settings are stored one after another, so an exception leaves the earlier ones changed
        // and the later ones as they were. That is why the messages say "not fully applied".
        apply_settings();
    } catch (const std::exception& e) {
        console_printf("foo_mixdrift: the preferences were not fully applied: %s", e.what());
    } catch (...) {
        console_print("foo_mixdrift: the preferences were not fully applied");
    }
    // Runs after a failure as well, so the host can ask get_state again and see what still
    // differs.
    tell_host();
}

void preferences_page_instance_mxd::reset() noexcept {
    try {
        // The page shows the defaults now, which Apply may store.
        shows_settings_ = show_defaults();
    } catch (...) {
        // Only allocation can fail here; the boxes then keep what they could not take.
        shows_settings_ = false;
    }
    // The emptied password box must count as the placeholder, so Apply keeps the digest.
    cfg_lastfm_password_length = 0;
    tell_host();
}

void preferences_page_instance_mxd::on_init(window_handle dialog) noexcept {
    // Must come first, because load writes to the controls through wnd_.
    wnd_ = dialog;
    try {
        shows_settings_ = load();
    } catch (...) {
        // Allocation only; the boxes that could not be filled stay empty, and Apply refuses.
        shows_settings_ = false;
    }
}

void preferences_page_instance_mxd::on_command(window_handle, int control_id,
                                               dialog_notification what) noexcept {
    // The tests cover the id ranges 1001 to 1011 for boxes and 1012 to 1021 for buttons. A control
    // with an id outside them would change without the host hearing of it.
    bool box = control_id >= idc_lastfm_user && control_id <= idc_path_preference;
    bool button = control_id >= idc_output_unmatched && control_id <= idc_tolerant_matching;
    if ((box && what == dialog_notification::edit_change) ||
        (button && what == dialog_notification::button_clicked))
        tell_host();
}

void preferences_page_instance_mxd::tell_host() noexcept {
    if (callback_) callback_->on_state_changed();
}

std::string preferences_page_instance_mxd::text(int box) const {
    return uGetDlgItemText(wnd_, box);
}

unsigned preferences_page_instance_mxd::number(int box) const {
    return read_box_number(text(box));
}

// Returns true when all the texts could be set. Check boxes and radio buttons do not count towards
// the result.
bool preferences_page_instance_mxd::load() {
    bool shown = true;
    // The call stands before && so that it runs even after an earlier box has failed; with shown
    // first, the remaining boxes would be skipped.
    for (const text_box& b : text_boxes())
        shown = uSetDlgItemText(wnd_, b.id, b.setting.get()) && shown;
    shown = uSetDlgItemText(wnd_, idc_lastfm_password,
                            password_placeholder(cfg_lastfm_password_length)) &&
            shown;
    for (const number_box& b : number_boxes())
        shown = uSetDlgItemText(wnd_, b.id, std::to_string(b.setting.get())) && shown;
    for (const check_box& b : check_boxes()) uButtonSetCheck(wnd_, b.id, b.setting.get());
    // A value outside 1 to 6 checks none.
    unsigned preference = cfg_track_preference;
    for (unsigned n = 1; n <= radio_count; ++n)
        uButtonSetCheck(wnd_, first_radio + static_cast<int>(n) - 1, n == preference);
    return shown;
}

// Stops at the first difference. Numbers are compared as parsed values, so a box whose text is
// written differently but reads as the stored number is not a change.
bool preferences_page_instance_mxd::differs() const {
    for (const text_box& b : text_boxes())
        if (text(b.id) != b.setting.get()) return true;
    // The stored digest cannot be compared with typed text, so the password counts as changed when
    // the box no longer holds the placeholder for the stored length.
    if (!is_password_placeholder(text(idc_lastfm_password), cfg_lastfm_password_length))
        return true;
    for (const number_box& b : number_boxes())
        if (number(b.id) != b.setting.get()) return true;
    for (const check_box& b : check_boxes())
        if (uButtonGetCheck(wnd_, b.id) != b.setting.get()) return true;
    // Looks for a checked button that is not the stored one: with 2 stored and button 5 checked
    // the page differs. When no button is checked, as after loading a value outside 1 to 6, this
    // reports no change.
    for (unsigned n = 1; n <= radio_count; ++n)
        if (uButtonGetCheck(wnd_, first_radio + static_cast<int>(n) - 1) &&
            n != cfg_track_preference.get())
            return true;
    return false;
}

void preferences_page_instance_mxd::apply_settings() {
    // Clears the previous report first, so the corrections and the password outcome belong to this
    // Apply alone. applied_ is set before anything is stored and stays true if a later step
    // throws.
    corrections_.clear();
    password_outcome_ = password_unchanged;
    applied_ = true;

    cfg_lastfm_user = text(idc_lastfm_user);
    apply_password();

    // Keeps the text as typed next to the clamped value, since store_number needs both to tell
    // whether the user's entry was changed.
    auto clamped = [this](int box, cfg_int_t<unsigned>& setting, const number_range& range) {
        std::string entered = text(box);
        store_number(box, setting, entered, range.clamp(read_box_number(entered)));
    };
    clamped(idc_tracks_feed_limit, cfg_tracks_feed_limit, tracks_feed_limit_range);
    clamped(idc_social_feed_limit, cfg_social_feed_limit, social_feed_limit_range);

    cfg_custom_users = text(idc_custom_users);
    // The parsed list has to follow its setting at once: the menu's command sets point at this
    // list and not at the text.
    parse_bar_list(custom_users_list, cfg_custom_users.get());

    clamped(idc_similar_artists_feed_limit, cfg_similar_artists_feed_limit,
            similar_artists_feed_limit_range);
    clamped(idc_similar_tracks_feed_limit, cfg_similar_tracks_feed_limit,
            similar_tracks_feed_limit_range);
    // Cannot use clamped, because the upper bound depends on the similar tracks limit. That limit
    // has to be stored first, or the bound would come from the old value.
    std::string recursion = text(idc_similar_tracks_recursion_limit);
    store_number(
        idc_similar_tracks_recursion_limit, cfg_similar_tracks_recursion_limit, recursion,
        highest_recursion_limit(read_box_number(recursion), cfg_similar_tracks_feed_limit));
    clamped(idc_top_tags_feed_limit, cfg_top_tags_feed_limit, top_tags_feed_limit_range);

    // On every Apply, with the limit just stored; blocks this thread until the reply is in.
    cfg_top_tags = lastfm::tag_get_top_tags();
    // Comes after the reply has been stored, as the list is parsed from the setting; an exception
    // in the fetch leaves both as they were.
    parse_bar_list(top_tags_list, cfg_top_tags.get());
    top_tags_fetched_ = top_tags_list.size();

    cfg_custom_tags = text(idc_custom_tags);
    parse_bar_list(custom_tags_list, cfg_custom_tags.get());
    cfg_path_preference = text(idc_path_preference);

    for (const check_box& b : check_boxes()) b.setting = uButtonGetCheck(wnd_, b.id);
    // Stores the first checked button and stops. If none is checked, the loop ends without a store
    // and the old preference stays.
    for (unsigned n = 1; n <= radio_count; ++n)
        if (uButtonGetCheck(wnd_, first_radio + static_cast<int>(n) - 1)) {
            cfg_track_preference = n;
            break;
        }
}

// Stores the digest and the length, not the typed password. An untouched box leaves early with the
// outcome still password_unchanged.
void preferences_page_instance_mxd::apply_password() {
    std::string typed = text(idc_lastfm_password);
    if (is_password_placeholder(typed, cfg_lastfm_password_length)) return;
    auto digest = md5_hex(typed);
    if (!digest) {
        password_outcome_ = password_no_hasher;
        console_print("foo_mixdrift: the password was not stored: the host has no MD5 hasher");
        return;
    }
    // Reached once hashing has succeeded, so a missing hasher leaves the old digest and length
    // together as a pair.
    cfg_lastfm_password = *digest;
    cfg_lastfm_password_length = static_cast<unsigned>(typed.size());
    password_outcome_ = password_replaced;
    // The typed text is not kept, not even in the box: it shows the placeholder from now on.
    uSetDlgItemText(wnd_, idc_lastfm_password, password_placeholder(cfg_lastfm_password_length));
}

// Stores the value and, when the box said something else, records a correction and rewrites the
// box to match the setting.
void preferences_page_instance_mxd::store_number(int box, cfg_int_t<unsigned>& setting,
                                                 const std::string& entered, unsigned value) {
    setting = value;
    std::string shown = std::to_string(value);
    // Compares text and not numbers: if "050" is read and stored as 50, it still differs from
    // "50", so it is recorded and the box rewritten.
    if (entered == shown) return;
    corrections_.push_back({box, entered, value});
    uSetDlgItemText(wnd_, box, shown);
}

// Writes to the boxes and leaves the settings alone; they change when the user applies. The result
// has the same meaning as that of load.
bool preferences_page_instance_mxd::show_defaults() {
    bool shown = true;
    for (const text_box& b : text_boxes())
        shown = uSetDlgItemText(wnd_, b.id, b.reset_text) && shown;
    shown = uSetDlgItemText(wnd_, idc_lastfm_password, "") && shown;
    for (const number_box& b : number_boxes())
        shown = uSetDlgItemText(wnd_, b.id, std::to_string(b.reset_value)) && shown;
    for (const check_box& b : check_boxes()) uButtonSetCheck(wnd_, b.id, false);
    // Sets or clears all six buttons explicitly, so the previously checked one does not stay on
    // beside the default.
    for (unsigned n = 1; n <= radio_count; ++n)
        uButtonSetCheck(wnd_, first_radio + static_cast<int>(n) - 1,
                        n == defaults::track_preference);
    return shown;
}

bool preferences_page_instance_mxd::has_applied() noexcept {
    return applied_;
}

size_t preferences_page_instance_mxd::get_correction_count() noexcept {
    return corrections_.size();
}

// Returns false for an index past the end and leaves the outputs untouched, so a caller can count
// up until it fails.
bool preferences_page_instance_mxd::get_correction(size_t index, int& control_id,
                                                   string_sink& label, string_sink& entered,
                                                   uint32_t& stored) noexcept {
    if (index >= corrections_.size()) return false;
    const correction& c = corrections_[index];
    control_id = c.box;
    // Building the label allocates and may throw, which must not leave a noexcept method. The
    // correction is then reported with an empty label, since the id, the entry and the stored
    // value are still useful.
    try {
        sink_set(label, box_label(c.box));
    } catch (...) {
        sink_set(label, "");
    }
    sink_set(entered, c.entered);
    stored = c.stored;
    return true;
}

preferences_page_instance_mxd_report::password_outcome
preferences_page_instance_mxd::get_password_outcome() noexcept {
    return password_outcome_;
}

size_t preferences_page_instance_mxd::get_top_tags_fetched() noexcept {
    return top_tags_fetched_;
}

}  // namespace mxd
