// The services a loaded module registered, kept in registration order. Both hosts' module loaders
// fill one from the module's factory list; the menus are built from it.
#pragma once

#include <utility>
#include <vector>

#include "sdk/guid.h"
#include "sdk/service.h"
#include "sdk/services/host_api.h"

namespace host {

class module_services {
public:
    // Every registered service of interface T, in registration order.
    template <class T>
    std::vector<service_ptr_t<T>> services() const {
        std::vector<service_ptr_t<T>> out;
        for (auto& [guid, s] : services_)
            if (guid == T::class_guid) out.push_back(service_ptr_t<T>(static_cast<T*>(s.get())));
        return out;
    }
    const std::vector<std::pair<GUID, service_ptr_t<service_base>>>& all_services() const {
        return services_;
    }

    // Takes one reference to each service the client lists.
    void collect(foobar2000_client& client) {
        for (service_factory_base* f = client.get_service_list(); f; f = f->get_next())
            services_.emplace_back(f->get_class_guid(),
                                   service_ptr_t<service_base>::attach(f->instance_create()));
    }

    // Releases every service reference (before the module file is closed).
    void release_services() { services_.clear(); }

private:
    std::vector<std::pair<GUID, service_ptr_t<service_base>>> services_;
};

}  // namespace host
