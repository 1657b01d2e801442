// What each fault does to the reply.
#pragma once

#include <httplib.h>

#include "faults.h"
#include "lifetime.h"
#include "replies.h"

namespace mxd::standin {

// Faults that replace the reply (drop, http500, redirects, big, deep, notxml) answer here and
// return true. delay and hold wait here and return false, as do stall, truncate and drip, which
// need the normal reply: see send_reply. `releases_at_arrival` is life.releases() when the
// request came in.
bool answer_with_fault(const fault_spec& fault, const httplib::Request& req, httplib::Response& res,
                       lifetime& life, unsigned releases_at_arrival);

// Sends r, or for stall and truncate only its first half: truncate then closes the connection,
// stall waits (until the client gives up, the stall time ends or the stand-in stops) first;
// for drip all of it, a byte at a time.
void send_reply(const fault_spec* fault, reply r, const httplib::Request& req,
                httplib::Response& res, lifetime& life);

}  // namespace mxd::standin
