// One opening of the preferences page: the dialog of template 101 and the host's callback. The
// settings are the state; the dialog holds the edits until Apply. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "preferences/preferences_page_report.h"
#include "sdk/dialog/dialog.h"
#include "sdk/module/cfg_var.h"

namespace mxd {

class preferences_page_instance_mxd : public preferences_page_instance_mxd_report,
                                      private dialog_handler {
    MXD_IMPLEMENTS(preferences_page_instance_mxd_report)
public:
    // callback may be null (nobody to tell about edits).
    explicit preferences_page_instance_mxd(preferences_page_callback* callback) noexcept;
    // Creates the dialog inside parent and loads the settings into it. Throws std::runtime_error
    // when the dialog cannot be created.
    void create(window_handle parent);

    /* preferences_page_instance */
    uint32_t get_state() noexcept override;
    window_handle get_wnd() noexcept override;
    void apply() noexcept override;
    void reset() noexcept override;

    /* preferences_page_instance_mxd_report */
    bool has_applied() noexcept override;
    size_t get_correction_count() noexcept override;
    bool get_correction(size_t index, int& control_id, string_sink& label, string_sink& entered,
                        uint32_t& stored) noexcept override;
    password_outcome get_password_outcome() noexcept override;
    size_t get_top_tags_fetched() noexcept override;

private:
    /* dialog_handler */
    void on_init(window_handle dialog) noexcept override;
    void on_command(window_handle dialog, int control_id,
                    dialog_notification what) noexcept override;

    // Whether every box took its text (false: out of memory).
    bool load();
    bool differs() const;
    void apply_settings();
    void apply_password();
    // Stores value in the setting and shows it in the box when the box holds other text.
    void store_number(int box, cfg_int_t<unsigned>& setting, const std::string& entered,
                      unsigned value);
    bool show_defaults();
    void tell_host() noexcept;

    std::string text(int box) const;
    unsigned number(int box) const;

    struct correction {
        int box;
        std::string entered;
        unsigned stored;
    };

    preferences_page_callback* callback_;
    window_handle wnd_ = nullptr;  // set from on_init on, owned by dialog_
    dialog_ptr dialog_;
    bool applied_ = false;
    // The boxes show the stored settings (or the defaults after Reset); Apply refuses otherwise.
    bool shows_settings_ = false;
    std::vector<correction> corrections_;
    password_outcome password_outcome_ = password_unchanged;
    size_t top_tags_fetched_ = 0;
};

}  // namespace mxd
