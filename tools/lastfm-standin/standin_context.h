// The parts of a running stand-in that the request handlers share.
#pragma once

#include "faults.h"
#include "feed_methods.h"
#include "lifetime.h"
#include "options.h"
#include "request_log.h"
#include "signed_methods.h"

namespace mxd::standin {

struct standin_context {
    const options& opts;
    const feed_methods& feeds;
    signed_methods& accounts;
    fault_store& faults;
    request_log& log;
    lifetime& life;
};

}  // namespace mxd::standin
