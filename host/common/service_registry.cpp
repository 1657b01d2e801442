/*
 * Keeps one service per class GUID; adding another under the same GUID replaces the first.
 */
#include "host/common/service_registry.h"

namespace host {

void service_registry::add(const GUID& class_guid, service_base* service) {
    services_[class_guid] = service_ptr_t<service_base>(service);
}

void service_registry::remove(const GUID& class_guid) { services_.erase(class_guid); }

service_base* service_registry::find_service(const GUID& class_guid) noexcept {
    auto it = services_.find(class_guid);
    if (it == services_.end()) return nullptr;
    // This reference is the caller's, apart from the registry's own.
    it->second->service_add_ref();
    return it->second.get();
}

}  // namespace host
