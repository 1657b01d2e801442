#include "menus/mainmenu_popups.h"

namespace mxd {

void mainmenu_popup_mxd::get_display_string(string_sink& out) noexcept {
    try {
        sink_set(out, menus::compose(spec_.caption));
    } catch (...) {
        // Out of memory: the caption stays as the host had it.
    }
}

}  // namespace mxd
