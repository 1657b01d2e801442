#pragma once

#include "sdk/services/threaded_process.h"

namespace mxd {

// Hands a new job to the host, which runs it in the background behind a progress window with
// an abort button and the item text, titled "Generating Playlist...". Main thread; returns at
// once and keeps no reference to the job.
void start_generation_job(service_ptr_t<threaded_process_callback> job);

}  // namespace mxd
