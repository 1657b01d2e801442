/*
 * Splits both streams into GUID and value records and collects the GUIDs found in both with
 * different values.
 */
#include "host/app/stored_settings.h"

#include "sdk/settings_stream.h"

namespace host {

std::vector<GUID> settings_not_taken(std::string_view stored, std::string_view module_now) {
    std::vector<GUID> refused;
    auto stored_records = mxd::split_settings_stream(stored);
    auto module_records = mxd::split_settings_stream(module_now);
    // A stream that cannot be split gives an empty list, just like one whose values were all
    // taken.
    if (!stored_records || !module_records) return refused;
    for (const auto& [guid, value] : *stored_records)
        for (const auto& [module_guid, module_value] : *module_records)
            if (module_guid == guid && module_value != value) refused.push_back(guid);
    return refused;
}

}  // namespace host
