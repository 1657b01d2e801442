/*
 * Opens the module with dlopen, looks up its entry point and starts it with the host's API; an
 * early return destroys the half-built object, whose destructor undoes what was done so far.
 */
#include "host/app/module_loader.h"

#include <dlfcn.h>

namespace host {

std::unique_ptr<loaded_module> loaded_module::load(const std::filesystem::path& path,
                                                   host_api& api, std::string& error) {
    std::unique_ptr<loaded_module> m(new loaded_module());
    // An absolute path holds a slash, so dlopen opens that file instead of searching the library
    // directories.
    m->path_ = std::filesystem::absolute(path);
    // RTLD_LOCAL keeps the module's symbols its own; RTLD_NOW reports a missing symbol here.
    m->handle_ = dlopen(m->path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m->handle_) {
        const char* why = dlerror();
        error = "cannot load module '" + m->path_.string() + "': " + (why ? why : "unknown error");
        return nullptr;
    }
    void* entry = dlsym(m->handle_, "foobar2000_get_interface");
    if (!entry) {
        error = "'" + m->path_.string() + "' has no foobar2000_get_interface export";
        return nullptr;
    }
    m->client_ = m->start(reinterpret_cast<foobar2000_get_interface_t>(entry), api, m->handle_,
                          m->path_.string(), m->path_.filename().string(), error);
    if (!m->client_) return nullptr;
    return m;
}

// Services go first: their code lies in the module, which dlclose may unmap.
loaded_module::~loaded_module() {
    release_services();
    if (handle_) dlclose(handle_);
}

}  // namespace host
