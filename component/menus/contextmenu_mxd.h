// The "Last.fm" popup of the track context menu and its seven items: three playlists built from
// the first selected track, and love, unlove, ban and unban of that track. Captions and actions
// read the selection and the settings at the moment of the call.
#pragma once

#include "sdk/services/contextmenu.h"

namespace mxd {

inline constexpr GUID contextmenu_group_lastfm_guid =
    guid_literal("{A5DFFCAA-4904-4DF3-8FD5-62D79F0097D4}");

// A popup group with fixed values.
class contextmenu_group_popup_impl : public contextmenu_group_popup {
    MXD_IMPLEMENTS(contextmenu_group_popup)
public:
    // contextmenu_group_popup
    GUID get_guid() noexcept override { return guid_; }
    GUID get_parent() noexcept override { return parent_; }
    double get_sort_priority() noexcept override { return priority_; }
    void get_display_string(string_sink& out) noexcept override { sink_set(out, caption_); }

protected:
    contextmenu_group_popup_impl(const GUID& guid, const GUID& parent, const char* caption,
                                 double priority)
        : guid_(guid), parent_(parent), caption_(caption), priority_(priority) {}

private:
    GUID guid_;
    GUID parent_;
    const char* caption_;
    double priority_;
};

class contextmenu_group_mxd_lastfm : public contextmenu_group_popup_impl {
public:
    contextmenu_group_mxd_lastfm()
        : contextmenu_group_popup_impl(contextmenu_group_lastfm_guid, contextmenu_groups::root,
                                       "Last.fm", 0.0) {}
};

class contextmenu_item_simple_mxd : public contextmenu_item_simple {
    MXD_IMPLEMENTS(contextmenu_item_simple)
public:
    // contextmenu_item_simple
    uint32_t get_num_items() noexcept override;
    GUID get_item_guid(uint32_t index) noexcept override;
    void get_item_name(uint32_t index, string_sink& out) noexcept override;
    bool get_item_description(uint32_t index, string_sink& out) noexcept override;
    void get_item_default_path(uint32_t index, string_sink& out) noexcept override;
    uint32_t get_enabled_state(uint32_t index) noexcept override;
    GUID get_parent() noexcept override { return contextmenu_group_lastfm_guid; }
    double get_sort_priority() noexcept override { return 0.0; }
    // False (not shown) for an empty selection; otherwise the caption naming the first track,
    // or the plain name when its tags cannot be read.
    bool context_get_display(uint32_t index, metadb_handle* const* selection, size_t count,
                             string_sink& out, uint32_t& display_flags) noexcept override;
    // Main thread. The track actions block it until their exchanges are done.
    void context_command(uint32_t index, metadb_handle* const* selection, size_t count,
                         const GUID& caller) noexcept override;
};

}  // namespace mxd
