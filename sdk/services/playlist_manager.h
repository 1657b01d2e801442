#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/service.h"
#include "sdk/services/metadb.h"
#include "sdk/string_sink.h"

// Index meaning "no playlist" / "not found" / "at the end".
inline constexpr size_t pfc_infinite = static_cast<size_t>(-1);

// The host's playlists, in order. Every change is one transaction of the host.
class playlist_manager : public service_base {
    MXD_INTERFACE(playlist_manager, service_base, "{D8D51855-D79D-49B8-97A8-065785FA2426}")
    virtual size_t get_playlist_count() noexcept = 0;
    virtual size_t get_active_playlist() noexcept = 0;  // pfc_infinite when none
    virtual bool set_active_playlist(size_t index) noexcept = 0;
    virtual bool playlist_get_name(size_t index, string_sink& out) noexcept = 0;
    // The first playlist whose name equals `name` apart from letter case, or pfc_infinite.
    virtual size_t find_playlist(const char* name, size_t length) noexcept = 0;
    // Creates a playlist at `position` (pfc_infinite: at the end); its index, or pfc_infinite.
    virtual size_t create_playlist(const char* name, size_t length, size_t position) noexcept = 0;
    virtual bool remove_playlist(size_t index) noexcept = 0;
    virtual bool playlist_clear(size_t index) noexcept = 0;
    // Appends the handles in order, all selected or none.
    virtual bool playlist_add_items(size_t index, metadb_handle* const* items, size_t count,
                                    bool selected) noexcept = 0;
    virtual size_t playlist_get_item_count(size_t index) noexcept = 0;
    virtual void playlist_get_all_items(size_t index, handle_sink& out) noexcept = 0;
    virtual bool playlist_is_item_selected(size_t index, size_t item) noexcept = 0;
};
