// The two objects exchanged at load time: the host's API object (services by GUID) and the
// module's client object, returned by the module's only export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sdk/service.h"

// What the module asks the host for; implemented by the host.
class host_api {
public:
    // Returns an add-ref'd pointer to the host's service of that class, or null when the host
    // offers none ("no HTTP client" is a real case).
    virtual service_base* find_service(const GUID& class_guid) noexcept = 0;

protected:
    virtual ~host_api() = default;
};

// Receives bytes (the settings stream).
class byte_sink {
public:
    virtual void write(const void* data, size_t size) noexcept = 0;

protected:
    virtual ~byte_sink() = default;
};

// Collects into a std::string of the caller.
class byte_sink_std final : public byte_sink {
public:
    explicit byte_sink_std(std::string& out) : out_(out) {}
    void write(const void* data, size_t size) noexcept override {
        try {
            out_.append(static_cast<const char*>(data), size);
        } catch (...) {
            out_.clear();
        }
    }

private:
    std::string& out_;
};

// What the host asks the module; implemented by the module runtime.
class foobar2000_client {
public:
    static constexpr uint32_t client_version = 76;

    virtual uint32_t get_version() noexcept = 0;
    virtual service_factory_base* get_service_list() noexcept = 0;
    // The settings stream: the module writes all its settings; the host stores the bytes and
    // hands them back at the next start. set_config returns false for a stream it cannot read.
    virtual void get_config(byte_sink& out) noexcept = 0;
    virtual bool set_config(const void* data, size_t size) noexcept = 0;
    // Full path of the module file and its file name, as the host loaded it.
    virtual void set_library_path(const char* path, const char* name) noexcept = 0;
    virtual void services_init(bool available) noexcept = 0;
    virtual bool is_debug() noexcept = 0;

protected:
    virtual ~foobar2000_client() = default;
};

#ifdef _WIN32
#define MXD_EXPORT extern "C" __declspec(dllexport)
#else
#define MXD_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The module's only export. `instance` is the module handle (HINSTANCE on Windows).
using foobar2000_get_interface_t = foobar2000_client* (*)(host_api* api, void* instance);

MXD_EXPORT foobar2000_client* foobar2000_get_interface(host_api* api, void* instance);
