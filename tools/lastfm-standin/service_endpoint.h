// Requests to the web-service endpoint /2.0/ (and any other path that is not a control one).
#pragma once

#include <httplib.h>

#include "standin_context.h"

namespace mxd::standin {

void answer_service_request(standin_context& c, const httplib::Request& req,
                            httplib::Response& res);

}  // namespace mxd::standin
