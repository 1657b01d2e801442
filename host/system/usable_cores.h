// How many processors this process may run on.
#pragma once

namespace host {

// The processors in the process's CPU affinity (taskset, cgroup cpusets), which may be fewer
// than the machine has; at least 1.
unsigned usable_cores();

}  // namespace host
