// Loads a module DLL the way the player does and reports what it registers:
//   win_loader [--find-only] PATH-TO-DLL
// Exit codes: 0 fine, 64 usage, 65 not loadable, 66 no entry export, 67 bad client object,
// 68 installation check failed (away from the small codes a crash or abort() ends with under
// wine). --find-only stops after finding the export, for DLLs that are not modules.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "sdk/guid.h"
#include "sdk/service.h"
#include "sdk/services/component.h"
#include "sdk/services/console.h"
#include "sdk/services/contextmenu.h"
#include "sdk/services/host_api.h"
#include "sdk/services/mainmenu.h"
#include "sdk/services/preferences.h"
#include "module_handle.h"
#include "sdk/string_sink.h"
#include "sdk/text_win32.h"

namespace {

using mxd::to_utf8;

// The only host service on offer: the console, so the module's lines show up here.
class console_stdout : public console {
    // The text comes from the module and is passed as an argument, not as the format string, so a
    // percent sign in it prints as it stands.
    MXD_IMPLEMENTS(console)
    void print(const char* line) noexcept override { std::printf("console: %s\n", line); }
};

// The object behind the host pointer that wmain passes to the module's entry; whatever the module
// asks of its host arrives in find_service.
class loader_host_api final : public host_api {
public:
    // Any GUID but the console's gets null, so a module run here has to cope with a host that
    // lacks the service it wants.
    service_base* find_service(const GUID& class_guid) noexcept override {
        if (class_guid != console::class_guid) return nullptr;
        // The caller receives a reference of its own, so one is added before the pointer goes out.
        console_.service_add_ref();
        return &console_;
    }

private:
    service_static_t<console_stdout> console_;
};

// A GUID outside the table still gets a printable name, so report_module can list services it has
// no special handling for.
const char* interface_name(const GUID& g) {
    struct known {
        GUID guid;
        const char* name;
    };
    static constexpr known table[] = {
        {componentversion::class_guid, "componentversion"},
        {component_installation_validator::class_guid, "component_installation_validator"},
        {initquit::class_guid, "initquit"},
        {preferences_page_v3::class_guid, "preferences_page_v3"},
        {mainmenu_group::class_guid, "mainmenu_group"},
        {mainmenu_group_popup::class_guid, "mainmenu_group_popup"},
        {mainmenu_commands::class_guid, "mainmenu_commands"},
        {contextmenu_group_popup::class_guid, "contextmenu_group_popup"},
        {contextmenu_item_simple::class_guid, "contextmenu_item_simple"},
    };
    for (const known& k : table)
        if (k.guid == g) return k.name;
    return "(unknown interface)";
}

// Attach takes over the reference that instance_create returns, without adding another. The cast
// is unchecked: compare the factory's class GUID with T's before calling this.
template <class T>
service_ptr_t<T> create_as(service_factory_base& f) {
    return service_ptr_t<T>::attach(static_cast<T*>(f.instance_create()));
}

// The member pointer picks the getter, so one helper serves the name, version, file name and about
// text; the sink collects the output in s.
std::string text_of(componentversion& v, void (componentversion::*get)(string_sink&) noexcept) {
    std::string s;
    string_sink_std sink(s);
    (v.*get)(sink);
    return s;
}

// Returns the process exit code: 67 for another client version, 68 when a validator says no,
// otherwise 0.
int report_module(foobar2000_client& client, const std::string& path, const std::string& name) {
    std::printf("client version: %u\n", static_cast<unsigned>(client.get_version()));
    // Compared before anything but get_version is called, because the later calls rely on both
    // sides having the same client interface.
    if (client.get_version() != foobar2000_client::client_version) {
        std::printf("win-loader: client version %u, expected %u\n",
                    static_cast<unsigned>(client.get_version()),
                    static_cast<unsigned>(foobar2000_client::client_version));
        return 67;
    }
    std::printf("debug build: %s\n", client.is_debug() ? "yes" : "no");
    client.set_library_path(path.c_str(), name.c_str());

    int services = 0;
    int validators = 0;
    bool installed = true;
    // The factories form a linked list that ends in null; an empty list prints a count of 0.
    for (service_factory_base* f = client.get_service_list(); f; f = f->get_next()) {
        ++services;
        const GUID& g = f->get_class_guid();
        std::printf("service %s %s\n", mxd::guid_format(g).c_str(), interface_name(g));
        if (g == componentversion::class_guid) {
            auto v = create_as<componentversion>(*f);
            std::printf("  name: %s\n", text_of(*v, &componentversion::get_component_name).c_str());
            std::printf("  version: %s\n",
                        text_of(*v, &componentversion::get_component_version).c_str());
            std::printf("  file name: %s\n", text_of(*v, &componentversion::get_file_name).c_str());
            std::printf("  about: %s\n", text_of(*v, &componentversion::get_about_message).c_str());
        } else if (g == component_installation_validator::class_guid) {
            ++validators;
            bool ok = create_as<component_installation_validator>(*f)->is_installed_correctly();
            // One refusal is enough and later approvals do not undo it: answers of yes, no, yes
            // leave this false, and the exit code is 68.
            installed = installed && ok;
            std::printf("  installed correctly: %s\n", ok ? "yes" : "no");
        }
    }
    std::printf("services: %d\n", services);
    // This is a notice only: without a validator, installed keeps its initial true and the result
    // is 0.
    if (validators == 0) std::printf("win-loader: no installation check registered\n");
    return installed ? 0 : 68;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // The switch counts only as the first of exactly two arguments. Given alone, it is taken for
    // the DLL path.
    bool find_only = argc == 3 && std::wcscmp(argv[1], L"--find-only") == 0;
    if (argc != 2 && !find_only) {
        std::fprintf(stderr, "usage: win_loader [--find-only] PATH-TO-DLL\n");
        return 64;
    }
    // The player loads modules by full path; the module keeps what it is given.
    wchar_t full[MAX_PATH * 4];
    // In both accepted forms the path is the last argument. The result is the length without the
    // terminator on success, but the required size when the buffer is too small, so the test
    // against the buffer's 1040 characters catches a truncated path as well as the 0 of a failure.
    DWORD n = GetFullPathNameW(argv[argc - 1], static_cast<DWORD>(std::size(full)), full, nullptr);
    if (n == 0 || n >= std::size(full)) {
        std::printf("win-loader: bad path: %s\n", mxd::windows_error_text(GetLastError()).c_str());
        return 65;
    }
    const std::string path = to_utf8(full);
    // Loading also resolves the DLL's own imports, so a missing dependency ends here with 65 even
    // though the file exists.
    module_handle dll(LoadLibraryW(full));
    if (!dll.get()) {
        std::printf("win-loader: cannot load %s: %s\n", path.c_str(),
                    mxd::windows_error_text(GetLastError()).c_str());
        return 65;
    }
    std::printf("win-loader: loaded %s\n", path.c_str());

    // The lookup is by exact, case-sensitive name, so a decorated export does not match.
    FARPROC entry = GetProcAddress(dll.get(), "foobar2000_get_interface");
    if (!entry) {
        std::printf("win-loader: no export foobar2000_get_interface: %s\n",
                    mxd::windows_error_text(GetLastError()).c_str());
        return 66;
    }
    std::printf("win-loader: found export foobar2000_get_interface\n");
    // The entry function has not been called yet, so a DLL that merely exports the name is never
    // asked for a client.
    if (find_only) return 0;

    // The step through a plain void function pointer keeps GCC from warning about a cast between
    // unrelated function types.
    auto get_interface = reinterpret_cast<foobar2000_get_interface_t>(
        reinterpret_cast<void (*)()>(entry));
    // Being static, the host object still exists when wmain's locals, dll among them, are
    // destroyed on return.
    static loader_host_api api;
    foobar2000_client* client = get_interface(&api, dll.get());
    if (!client) {
        std::printf("win-loader: foobar2000_get_interface returned no client\n");
        return 67;
    }
    // The file name is what follows the last separator: in C:\m\foo.dll that is at index 4, so the
    // substring starts at 5. With no separator, npos + 1 wraps to 0 and the whole path is used.
    return report_module(*client, path, path.substr(path.find_last_of("\\/") + 1));
}
