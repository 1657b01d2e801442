// Context-menu services for selected tracks: a popup group and simple item sets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/service.h"
#include "sdk/services/metadb.h"
#include "sdk/string_sink.h"

namespace contextmenu_groups {
// The host's root of the track context menu.
inline constexpr GUID root = mxd::guid_literal("{E6E7DC71-114B-4848-928C-2ADC3F86BEB4}");
}

class contextmenu_group_popup : public service_base {
    MXD_INTERFACE(contextmenu_group_popup, service_base, "{8ABFEF36-41CE-48D0-8F09-31CBF27EEA6E}")
    virtual GUID get_guid() noexcept = 0;
    virtual GUID get_parent() noexcept = 0;
    virtual double get_sort_priority() noexcept = 0;
    virtual void get_display_string(string_sink& out) noexcept = 0;
};

// A flat set of items; each item is one command node.
class contextmenu_item_simple : public service_base {
    MXD_INTERFACE(contextmenu_item_simple, service_base, "{6472027E-1628-4646-AA4D-47F946EB5865}")
    enum : uint32_t { state_default_off = 1, state_default_on = 2 };

    virtual uint32_t get_num_items() noexcept = 0;
    virtual GUID get_item_guid(uint32_t index) noexcept = 0;
    virtual void get_item_name(uint32_t index, string_sink& out) noexcept = 0;
    virtual bool get_item_description(uint32_t index, string_sink& out) noexcept = 0;
    virtual void get_item_default_path(uint32_t index, string_sink& out) noexcept = 0;
    virtual uint32_t get_enabled_state(uint32_t index) noexcept = 0;
    virtual GUID get_parent() noexcept = 0;
    virtual double get_sort_priority() noexcept = 0;
    // The caption for this selection; false hides the item.
    virtual bool context_get_display(uint32_t index, metadb_handle* const* selection, size_t count,
                                     string_sink& out, uint32_t& display_flags) noexcept = 0;
    virtual void context_command(uint32_t index, metadb_handle* const* selection, size_t count,
                                 const GUID& caller) noexcept = 0;
};
