// One opening of a module's preferences page, driven as a person would drive it: edits go to the
// page's dialog as typing and clicks (so the page gets its notifications), the host asks the page
// for its state after each, and Apply and Reset are the page's own. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/dialog/dialog_window.h"
#include "sdk/service.h"
#include "sdk/services/preferences.h"

namespace host {

// What the page says its last Apply did (pages of the Mixdrift module say it; others do not).
struct apply_report {
    struct correction {
        int id;
        std::string label;
        std::string entered;
        uint32_t stored;
    };
    bool available = false;
    // The page said its Apply did nothing (it printed why on the console).
    bool refused = false;
    std::vector<correction> corrections;
    enum class password_outcome { unchanged, replaced, not_stored };
    password_outcome password = password_outcome::unchanged;
    size_t top_tags_fetched = 0;
};

class preferences_session final : private preferences_page_callback {
public:
    // Instantiates the page inside parent. Null with the reason in error when the page gives no
    // instance or its window is no dialog of the dialog model.
    static std::unique_ptr<preferences_session> open(const service_ptr_t<preferences_page_v3>& page,
                                                     window_handle parent, std::string& error);
    ~preferences_session();
    preferences_session(const preferences_session&) = delete;
    preferences_session& operator=(const preferences_session&) = delete;

    dialog_window& dialog() { return *dialog_; }

    // False when the control does not take the edit (not an edit; not a check box or radio).
    bool type(size_t index, std::string_view text);
    // Clicks only when the check box is not already in that state.
    bool set_check(size_t index, bool checked);
    bool choose(size_t index);
    void apply();
    void reset();

    // The page's answer to get_state after the last action.
    uint32_t state() const { return state_; }
    bool differs() const { return (state_ & preferences_page_instance::state_changed) != 0; }
    apply_report report() const;

private:
    preferences_session() = default;
    void on_state_changed() noexcept override;
    void refresh() noexcept;

    service_ptr_t<preferences_page_instance> instance_;
    dialog_window* dialog_ = nullptr;
    uint32_t state_ = 0;
};

}  // namespace host
