/*
 * Describes the module's page to the host (name, identity, place and order) and opens it:
 * instantiate builds an instance and has it create its dialog inside the host's window.
 */
#include "preferences/preferences_page_mxd.h"

#include <exception>

#include "preferences/preferences_page_instance_mxd.h"

namespace mxd {

void preferences_page_mxd::get_name(string_sink& out) noexcept {
    sink_set(out, "Mixdrift");
}

GUID preferences_page_mxd::get_guid() noexcept {
    return preferences_page_guid;
}

GUID preferences_page_mxd::get_parent_guid() noexcept {
    return preferences_page_parent_guid;
}

double preferences_page_mxd::get_sort_priority() noexcept {
    return 0.0;
}

preferences_page_instance* preferences_page_mxd::instantiate(window_handle parent,
                                                             preferences_page_callback* callback,
                                                             string_sink& error) noexcept {
    try {
        auto instance = service_new<preferences_page_instance_mxd>(callback);
        instance->create(parent);
        // detach hands the reference to the caller, so the instance outlives this scope; when
        // create throws, the smart pointer drops it and the host gets null and an error text.
        return instance.detach();
    } catch (const std::exception& e) {
        sink_set(error, e.what());
    } catch (...) {
        sink_set(error, "the preferences dialog could not be created");
    }
    return nullptr;
}

}  // namespace mxd
