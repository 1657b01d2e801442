/*
 * Offers the playlists to modules as a service and lets the host group several changes into one.
 * The service forwards each call to a playlist_store and turns failures into a return value, a
 * message and a raised counter. as_one_playlist_change runs a callback inside one outer
 * transaction, compares that counter before and after to decide between commit and rollback, then
 * flushes the sync so the players' copies follow. install_playlists must run after install_library
 * and before the store or the sync is asked for.
 */
#include "host/services/playlists/playlist_services.h"

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/app/host_context.h"
#include "host/app/terminal_output.h"
#include "host/profile/profile.h"
#include "host/profile/write_error_text.h"
#include "host/services/library/media_library.h"
#include "host/services/library/library_services.h"
#include "host/services/playlists/playlist_origins.h"
#include "host/common/playlists/playlist_rules.h"
#include "host/services/playlists/playlist_store.h"
#include "host/services/playlists/playlist_sync.h"
#include "host/sqlite/error.h"
#include "host/sqlite/transaction.h"
#include "sdk/services/playlist_manager.h"

namespace host {

namespace {

// Owns the store and the sync together. The interface is noexcept, so calls that can fail go
// through guarded, and each sets its fallback result beforehand.
class playlist_manager_impl : public playlist_manager {
    MXD_IMPLEMENTS(playlist_manager)
public:
    playlist_manager_impl(profile& prof, std::unique_ptr<playlist_store> store)
        : store_(std::move(store)), sync_(prof, *store_) {}
    playlist_store& store() { return *store_; }
    playlist_sync& sync() { return sync_; }
    // Changes refused so far, for as_one_playlist_change.
    size_t failed_changes() const { return failed_changes_; }

    /* playlist_manager */
    size_t get_playlist_count() noexcept override { return store_->count(); }
    size_t get_active_playlist() noexcept override { return store_->active(); }
    bool set_active_playlist(size_t index) noexcept override {
        return guarded([&] { store_->set_active(index); });
    }
    bool playlist_get_name(size_t index, string_sink& out) noexcept override {
        return guarded([&] { sink_set(out, store_->name(index)); });
    }
    size_t find_playlist(const char* name, size_t length) noexcept override {
        // Stays the result both when the store finds no such name and when the call fails; a
        // caller cannot tell the two apart, but the failure has been counted and reported.
        size_t found = pfc_infinite;
        guarded([&] { found = store_->find(std::string_view(name, length)); });
        return found;
    }
    size_t create_playlist(const char* name, size_t length, size_t position) noexcept override {
        size_t created = pfc_infinite;
        guarded([&] { created = store_->create(std::string_view(name, length), position); });
        return created;
    }
    bool remove_playlist(size_t index) noexcept override {
        return guarded([&] { store_->remove(index); });
    }
    bool playlist_clear(size_t index) noexcept override {
        return guarded([&] { store_->clear(index); });
    }
    bool playlist_add_items(size_t index, metadb_handle* const* items, size_t count,
                            bool selected) noexcept override {
        return guarded([&] {
            // Tracks that are gone from the library do not fail the call: with 10 given and 2
            // gone, 8 are added, the message says 2 of 10, and the result is true.
            size_t left_out = store_->add_items(index, {items, count}, selected);
            if (left_out > 0)
                host_message("mixdrift-host: " + std::to_string(left_out) + " of " +
                             std::to_string(count) + " tracks left out of the playlist '" +
                             store_->name(index) +
                             "': they were removed from the library meanwhile");
        });
    }
    size_t playlist_get_item_count(size_t index) noexcept override {
        // A failed call leaves 0, the same as an empty playlist.
        size_t n = 0;
        guarded([&] { n = store_->item_count(index); });
        return n;
    }
    void playlist_get_all_items(size_t index, handle_sink& out) noexcept override {
        guarded([&] {
            for (const auto& h : store_->items(index)) out.add(h.get());
        });
    }
    bool playlist_is_item_selected(size_t index, size_t item) noexcept override {
        bool selected = false;
        guarded([&] { selected = store_->is_selected(index, item); });
        return selected;
    }

private:
    // A change the database refused is told on stderr.
    template <class F>
    bool guarded(F&& change) noexcept {
        if (guarded_change(change, [](const std::string& why) { host_message("mixdrift-host: " + why); }))
            return true;
        // Queries come through here as well, so a failed one, not just a refused change, makes a
        // surrounding as_one_playlist_change roll back.
        ++failed_changes_;
        return false;
    }

    // Must stay declared before sync_, which is constructed from *store_; in this order it is also
    // destroyed after sync_.
    std::unique_ptr<playlist_store> store_;
    std::atomic<size_t> failed_changes_{0};
    playlist_sync sync_;
};

playlist_manager_impl* manager_of(host_context& ctx) {
    // The cast to the concrete class below is unchecked, so another implementation registered
    // under this GUID would break it.
    auto found = service_ptr_t<service_base>::attach(
        ctx.services.find_service(playlist_manager::class_guid));
    // Only install_playlists offers this service in the host.
    return found ? static_cast<playlist_manager_impl*>(static_cast<playlist_manager*>(found.get()))
                 : nullptr;
}

// Results of the store's find and active are passed on unconverted, so its "none" has to be the
// value that the service's callers test for.
static_assert(playlist_store::none == pfc_infinite);

}  // namespace

void install_playlists(host_context& ctx) {
    media_library* lib = library_of(ctx);
    if (!lib) throw std::logic_error("install_playlists needs install_library first");
    auto manager =
        service_new<playlist_manager_impl>(*ctx.prof, std::make_unique<playlist_store>(*ctx.prof, *lib));
    ctx.services.add(playlist_manager::class_guid, static_cast<playlist_manager*>(manager.get()));
}

playlist_store* playlists_of(host_context& ctx) {
    auto* manager = manager_of(ctx);
    return manager ? &manager->store() : nullptr;
}

playlist_sync* playlist_sync_of(host_context& ctx) {
    auto* manager = manager_of(ctx);
    return manager ? &manager->sync() : nullptr;
}

namespace {

// Returns true when the changes were kept. Memory and database must agree on every way out: after
// a rollback the store is reloaded, because its changes were already made in memory.
bool change_in_one_transaction(host_context& ctx, const std::function<void()>& changes) {
    playlist_manager_impl* manager = manager_of(ctx);
    // Without a playlist service or a profile there is nothing to wrap: the callback runs bare and
    // counts as kept.
    if (!manager || !ctx.prof) {
        changes();
        return true;
    }
    playlist_store& store = manager->store();
    auto read_back = [&] {
        try {
            store.reload();
        } catch (const std::exception& e) {
            host_message(std::string("mixdrift-host: cannot read the playlists: ") + e.what());
        }
    };
    std::optional<sqlite::transaction> all;
    try {
        // The write lock first, then the playlists and tracks as other processes left them:
        // find-or-create and the fill act on the state of this moment.
        all.emplace(ctx.prof->db());
        if (ctx.prof->changed_elsewhere()) {
            // The library is refreshed before the playlists are reloaded, since the store resolves
            // its items against the library and may need tracks that another process added.
            if (media_library* lib = library_of(ctx)) lib->refresh(ctx.prof->db());
            store.reload();
        }
    } catch (const sqlite::error& e) {
        // Nothing has been changed yet at this point, so ending the transaction is enough and no
        // read-back is needed.
        all.reset();
        host_message("mixdrift-host: the playlists were not changed: " +
                     write_error_text(e, ctx.prof->db().file()));
        return false;
    }
    // Each change is a savepoint of `all` and changes the memory when it is made.
    const size_t failed_before = manager->failed_changes();
    // The callback returns nothing, so failures inside it show only in the counter. If it makes
    // three changes and the second is refused, the count goes from, say, 4 to 5 and the first and
    // third are undone too.
    changes();
    if (manager->failed_changes() != failed_before) {
        // Part of it failed (and said why): none of it is kept.
        all.reset();
        // Comes after the reset: read earlier, the store would still see the changes about to be
        // rolled back.
        read_back();
        return false;
    }
    try {
        all->commit();
    } catch (const sqlite::error& e) {
        all.reset();
        host_message("mixdrift-host: the playlists were not changed: " +
                     write_error_text(e, ctx.prof->db().file()));
        read_back();
        return false;
    }
    return true;
}

}  // namespace

bool as_one_playlist_change(host_context& ctx, const std::function<void()>& changes) {
    // This has to finish first, so that the transaction is closed before flush writes to players
    // and record_origin opens its own.
    bool kept = change_in_one_transaction(ctx, changes);
    // The copies follow the change once it is complete, or the playlists as read back.
    playlist_sync* sync = playlist_sync_of(ctx);
    // Runs even when the change was not kept; the ids are then left unused, since an origin is
    // recorded only for a kept change made by a running command.
    std::vector<int64_t> changed = sync ? sync->flush() : std::vector<int64_t>{};
    if (kept && ctx.running_command && !changed.empty()) {
        try {
            record_origin(*ctx.prof, changed, *ctx.running_command);
            ctx.made_by_running_command.insert(ctx.made_by_running_command.end(), changed.begin(),
                                               changed.end());
        } catch (const std::exception& e) {
            // Failing to record the origin does not undo the change: it is already committed, so
            // the function still returns true.
            host_message(std::string("mixdrift-host: cannot record what made the playlist: ") +
                         e.what());
        }
    }
    return kept;
}

}  // namespace host
