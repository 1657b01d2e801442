// Persistent settings of the module, each keyed by its GUID. The host loads the stored values
// through the client object's settings stream before initquit, and saves them at exit.
//
// Integers and booleans are atomic single values. A string is copied out under its own lock, so a
// worker thread's copy never overlaps an assignment on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>

#include "sdk/guid.h"

class cfg_var {
public:
    const GUID& get_guid() const noexcept { return guid_; }
    // The stored form of the value.
    virtual std::string get_data() const = 0;
    // Sets the value from its stored form; false leaves it as it was.
    virtual bool set_data(std::string_view data) = 0;

    // All settings of the module, in declaration order.
    static cfg_var* list_head() noexcept;
    cfg_var* list_next() const noexcept { return next_; }

protected:
    explicit cfg_var(const GUID& guid) noexcept;
    virtual ~cfg_var() = default;

private:
    GUID guid_;
    cfg_var* next_ = nullptr;
};

class cfg_string final : public cfg_var {
public:
    cfg_string(const GUID& guid, const char* default_value) : cfg_var(guid), value_(default_value) {}

    std::string get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(std::string_view value) {
        std::lock_guard lock(mutex_);
        value_.assign(value);
    }
    cfg_string& operator=(std::string_view value) {
        set(value);
        return *this;
    }

    std::string get_data() const override { return get(); }
    bool set_data(std::string_view data) override {
        set(data);
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::string value_;
};

template <class T>
class cfg_int_t final : public cfg_var {
    static_assert(std::is_integral_v<T> && sizeof(T) <= 8);

public:
    cfg_int_t(const GUID& guid, T default_value) noexcept : cfg_var(guid), value_(default_value) {}

    T get() const noexcept { return value_.load(std::memory_order_relaxed); }
    operator T() const noexcept { return get(); }
    void set(T v) noexcept { value_.store(v, std::memory_order_relaxed); }
    cfg_int_t& operator=(T v) noexcept {
        set(v);
        return *this;
    }

    // Little-endian, sizeof(T) bytes (a bool is one byte).
    std::string get_data() const override {
        uint64_t v = static_cast<uint64_t>(get());
        std::string out(sizeof(T), '\0');
        for (size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return out;
    }
    bool set_data(std::string_view data) override {
        if (data.size() != sizeof(T)) return false;
        uint64_t v = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            v |= static_cast<uint64_t>(static_cast<unsigned char>(data[i])) << (8 * i);
        if constexpr (std::is_same_v<T, bool>)
            set(v != 0);
        else
            set(static_cast<T>(v));
        return true;
    }

private:
    std::atomic<T> value_;
};

namespace mxd {
// The settings stream: for each setting its GUID (16 bytes), the data length (4 bytes, little
// endian) and the data. Unknown GUIDs are skipped; a stream that does not parse changes nothing.
std::string cfg_write_stream();
bool cfg_read_stream(std::string_view stream);
}  // namespace mxd
