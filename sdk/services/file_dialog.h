#pragma once

#include "sdk/service.h"
#include "sdk/services/core_api.h"
#include "sdk/string_sink.h"

// The host's open/save file dialog. Filter is "Name|pattern|Name|pattern".
class file_dialog : public service_base {
    MXD_INTERFACE(file_dialog, service_base, "{C617FB9E-896B-4759-8DB2-89F5260E8886}")
    // True with the chosen path in `path` when the user confirmed; false when cancelled.
    virtual bool get_file_name(window_handle parent, const char* filter, unsigned filter_index,
                               const char* default_extension, const char* title,
                               const char* initial_folder, const char* initial_name, bool save,
                               string_sink& path) noexcept = 0;
};
