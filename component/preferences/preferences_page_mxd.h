// The module's page in the host's preferences window.
#pragma once

#include "sdk/services/preferences.h"

namespace mxd {

inline constexpr GUID preferences_page_guid =
    guid_literal("{95335236-E531-401F-B23B-80E80F455B0B}");
// The host's branch the page sits in.
inline constexpr GUID preferences_page_parent_guid =
    guid_literal("{627C0767-0793-44F8-8087-BE4934311282}");

class preferences_page_mxd : public preferences_page_v3 {
    MXD_IMPLEMENTS(preferences_page_v3)
public:
    void get_name(string_sink& out) noexcept override;
    GUID get_guid() noexcept override;
    GUID get_parent_guid() noexcept override;
    double get_sort_priority() noexcept override;
    preferences_page_instance* instantiate(window_handle parent,
                                           preferences_page_callback* callback,
                                           string_sink& error) noexcept override;
};

}  // namespace mxd
