// Text handed across the module/host boundary: the receiving side owns the storage.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class string_sink {
public:
    virtual void set(const char* text, size_t length) noexcept = 0;

protected:
    virtual ~string_sink() = default;
};

// Collects into a std::string of the caller.
class string_sink_std final : public string_sink {
public:
    explicit string_sink_std(std::string& out) : out_(out) {}
    void set(const char* text, size_t length) noexcept override {
        try {
            out_.assign(text, length);
        } catch (...) {
            out_.clear();
        }
    }

private:
    std::string& out_;
};

inline void sink_set(string_sink& sink, std::string_view text) noexcept {
    sink.set(text.data(), text.size());
}
