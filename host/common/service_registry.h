// The API object a host hands the module: its services by class GUID.
#pragma once

#include <unordered_map>

#include "sdk/guid.h"
#include "sdk/service.h"
#include "sdk/services/host_api.h"

namespace host {

class service_registry final : public host_api {
public:
    // Keeps a reference to `service`, offered under `class_guid`.
    void add(const GUID& class_guid, service_base* service);
    void remove(const GUID& class_guid);
    service_base* find_service(const GUID& class_guid) noexcept override;

private:
    std::unordered_map<GUID, service_ptr_t<service_base>, mxd::guid_hash> services_;
};

}  // namespace host
