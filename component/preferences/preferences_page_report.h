// What the last Apply of a preferences page instance did, for a host that shows it (the stand-in
// host prints it). An extra interface of the instance: ask the instance with service_query for it.
// It crosses the module boundary, so it holds no library types and nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/services/preferences.h"
#include "sdk/string_sink.h"

class preferences_page_instance_mxd_report : public preferences_page_instance {
    MXD_INTERFACE(preferences_page_instance_mxd_report, preferences_page_instance,
                  "{4D528872-106E-40C9-A01C-5B0C336592DE}")
    enum password_outcome : uint32_t {
        password_unchanged = 0,  // the box held the placeholder
        password_replaced = 1,   // a new digest and length were stored
        password_no_hasher = 2,  // the host offers no MD5 hasher: nothing stored, the box kept
    };

    // False until the instance has been applied.
    virtual bool has_applied() noexcept = 0;
    // The boxes the last Apply rewrote because it stored another value than the text entered,
    // in Apply order.
    virtual size_t get_correction_count() noexcept = 0;
    // label: the box's label without its trailing " :".
    virtual bool get_correction(size_t index, int& control_id, string_sink& label,
                                string_sink& entered, uint32_t& stored) noexcept = 0;
    virtual password_outcome get_password_outcome() noexcept = 0;
    // Entries of the top-tags list the last Apply fetched.
    virtual size_t get_top_tags_fetched() noexcept = 0;
};
