/*
 * Puts one media_library behind two services, which share its ownership. The metadb service lends
 * out the library's mutex, and the manager service copies its handles into a sink. library_of goes
 * the other way, from the registered manager to the library.
 */
#include "host/services/library/library_services.h"

#include <exception>
#include <memory>
#include <string>

#include "host/app/host_context.h"
#include "host/app/terminal_output.h"
#include "host/profile/profile.h"
#include "host/services/library/media_library.h"
#include "sdk/services/metadb.h"

namespace host {

namespace {

class metadb_impl : public metadb {
    MXD_IMPLEMENTS(metadb)
public:
    explicit metadb_impl(std::shared_ptr<media_library> lib) : lib_(std::move(lib)) {}
    // No guard object spans the two calls, so the caller must pair each lock with an unlock.
    void database_lock() noexcept override { lib_->mutex().lock(); }
    void database_unlock() noexcept override { lib_->mutex().unlock(); }

private:
    std::shared_ptr<media_library> lib_;
};

class library_manager_impl : public library_manager {
    MXD_IMPLEMENTS(library_manager)
public:
    explicit library_manager_impl(std::shared_ptr<media_library> lib) : lib_(std::move(lib)) {}
    void get_all_items(handle_sink& out) noexcept override {
        try {
            // all() is called before the first add, so if it throws, nothing has reached the sink.
            for (const auto& h : lib_->all()) out.add(h.get());
        } catch (const std::exception& e) {  // the module sees an empty library; the user, why
            host_message(std::string("mixdrift-host: cannot read the media library: ") + e.what());
        } catch (...) {
        }
    }
    media_library& library() { return *lib_; }

private:
    std::shared_ptr<media_library> lib_;
};

}  // namespace

void install_library(host_context& ctx) {
    auto lib = std::make_shared<media_library>();
    // Dereferences ctx.prof, which must therefore be set by now.
    lib->load_on_first_use(ctx.prof->db());
    auto db = service_new<metadb_impl>(lib);
    auto manager = service_new<library_manager_impl>(lib);
    ctx.services.add(metadb::class_guid, static_cast<metadb*>(db.get()));
    // library_of casts what it finds under this id without a check, so no other implementation may
    // be offered under it.
    ctx.services.add(library_manager::class_guid, static_cast<library_manager*>(manager.get()));
}

// The result is a plain pointer without ownership, good only while something still holds the
// library.
media_library* library_of(host_context& ctx) {
    auto found = service_ptr_t<service_base>::attach(
        ctx.services.find_service(library_manager::class_guid));
    if (!found) return nullptr;
    // Only install_library offers this service in the host.
    return &static_cast<library_manager_impl*>(static_cast<library_manager*>(found.get()))
                ->library();
}

}  // namespace host
