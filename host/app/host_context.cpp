#include "host/app/host_context.h"

#include "host/app/module_loader.h"
#include "host/profile/profile.h"

namespace host {

host_context::host_context() = default;

// The module goes before the profile and the services it may still reference.
host_context::~host_context() { module.reset(); }

}  // namespace host
