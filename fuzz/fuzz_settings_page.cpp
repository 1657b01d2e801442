// Any bytes as the module's stored settings, then the real preferences page opened on them,
// compared, applied, reset and applied again: within the fuzzer's memory and time limits whatever
// the values (a stored password length of 4294967295 once asked for 4 GB).
//
// An input with its first byte odd is a list of [setting index][length][value] records for the
// module's own settings, so every setting's value is reached without guessing its GUID; any other
// input is the settings stream as it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "deployment.h"
#include "sdk/module/cfg_var.h"
#include "sdk/services/preferences.h"
#include "sdk/settings_stream.h"
#include "settings.h"
#include "support/test_host.h"

namespace {

struct world {
    world() {
        ::setenv("MIXDRIFT_ENDPOINT_BASE", "http://ws.test", 1);
        ::setenv("MIXDRIFT_API_KEY", "0123456789abcdef0123456789abcdef", 1);
        mxd::deployment_reload();
        host.http_handler = [](const mxd::test::http_call&) {
            return mxd::test::http_answer{
                io_result::ok,
                "<?xml version=\"1.0\"?><lfm status=\"ok\"><toptags><tag><name>rock</name></tag>"
                "</toptags></lfm>"};
        };
        for (cfg_var* v = cfg_var::list_head(); v; v = v->list_next()) guids.push_back(v->get_guid());
        for (service_factory_base* f = service_factory_base::list_head(); f; f = f->get_next())
            if (f->get_class_guid() == preferences_page_v3::class_guid)
                page = service_ptr_t<preferences_page_v3>::attach(
                    static_cast<preferences_page_v3*>(f->instance_create()));
        if (!page) __builtin_trap();
    }
    mxd::test::test_host host;
    std::string defaults = mxd::cfg_write_stream();
    std::vector<GUID> guids;
    service_ptr_t<preferences_page_v3> page;
};

std::string records_for_settings(const std::vector<GUID>& guids, const std::uint8_t* data,
                                 std::size_t size) {
    std::string stream;
    std::size_t at = 1;
    while (at + 2 <= size) {
        const GUID& guid = guids[data[at] % guids.size()];
        std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        mxd::append_settings_record(
            stream, guid, std::string_view(reinterpret_cast<const char*>(data + at + 2), length));
        at += 2 + length;
    }
    return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static world* w = new world;
    const std::string stream =
        size && (data[0] & 1) ? records_for_settings(w->guids, data, size)
                              : std::string(reinterpret_cast<const char*>(data), size);
    if (!mxd::cfg_read_stream(stream)) return 0;
    mxd::rebuild_derived_lists();
    {
        std::string error;
        string_sink_std sink(error);
        auto instance = service_ptr_t<preferences_page_instance>::attach(
            w->page->instantiate(mxd::test::test_host::main_window(), nullptr, sink));
        if (instance) {
            (void)instance->get_state();
            instance->apply();
            (void)instance->get_state();
            instance->reset();
            instance->apply();
        }
    }
    mxd::cfg_read_stream(w->defaults);
    mxd::rebuild_derived_lists();
    w->host.clear_console();
    return 0;
}
