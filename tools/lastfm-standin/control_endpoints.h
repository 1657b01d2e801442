// /_standin/...: what tests use to steer and inspect the stand-in. These requests are neither
// logged nor faulted.
#pragma once

#include <httplib.h>

#include "standin_context.h"

namespace mxd::standin {

void add_control_endpoints(httplib::Server& server, standin_context& c);

}  // namespace mxd::standin
