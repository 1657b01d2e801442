// The services a loaded module registered, kept in registration order. Both hosts' module loaders
// fill one from the module's factory list; the menus are built from it.
#pragma once

#include <string>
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

    // What both hosts do with the module's export once the file is loaded: calls it with `api`
    // and the module handle, checks the client's version, tells it its full path and file name
    // (UTF-8) and collects its services. The client, or null with the reason in `error`.
    foobar2000_client* start(foobar2000_get_interface_t entry, host_api& api, void* instance,
                             const std::string& path, const std::string& name, std::string& error) {
        foobar2000_client* client = entry(&api, instance);
        if (!client) {
            error = "the module returned no client object";
            return nullptr;
        }
        if (client->get_version() != foobar2000_client::client_version) {
            error = "the module was built for another host interface version";
            return nullptr;
        }
        client->set_library_path(path.c_str(), name.c_str());
        collect(*client);
        return client;
    }

    // Releases every service reference (before the module file is closed).
    void release_services() { services_.clear(); }

private:
    std::vector<std::pair<GUID, service_ptr_t<service_base>>> services_;
};

}  // namespace host
