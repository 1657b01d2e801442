#include "initquit_mxd.h"

#include "deployment.h"
#include "settings.h"

namespace mxd {

void initquit_mxd::on_init() noexcept {
    try {
        deployment_reload();
        rebuild_derived_lists();
    } catch (...) {
        // Out of memory at start-up: the lists stay empty and the menus show no entries.
    }
}

}  // namespace mxd
