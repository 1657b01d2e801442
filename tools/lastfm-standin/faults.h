// Faults injected on demand: what goes wrong, for which requests, how many times.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mxd::standin {

enum class fault_kind {
    delay,
    stall,
    truncate,
    drop,
    http500,
    redirect,
    redirect_loop,
    big,
    deep,
    notxml,
    hold,
    drip,
    many_pages
};

struct fault_spec {
    fault_kind kind = fault_kind::delay;
    std::string method;  // matches the request's "method" parameter exactly; empty matches any
    std::string path;    // matches a substring of the raw request target; empty matches any
    unsigned count = 1;  // how many matching requests get it; 0 = every one until cleared
    unsigned ms = 0;     // delay length; stall length (0 = 60 s); drip: between bytes (0 = 500)
    unsigned bytes = 0;  // big: the body's size (0 = 50 MiB)
};

// Parses "kind=stall&method=user.getTopTracks&count=1" (fields: kind, method, path, count, ms,
// bytes).
std::optional<fault_spec> parse_fault_spec(std::string_view text, std::string& error);

// Thread-safe list of pending faults, first match wins.
class fault_store {
public:
    void add(fault_spec fault);
    void clear();

    // The fault for this request, counted as used. A redirect lets the repeated request for the
    // same target pass once without a fault; a redirect loop keeps redirecting that target until
    // the faults are cleared.
    std::optional<fault_spec> take(std::string_view method, std::string_view target);

private:
    std::mutex mutex_;
    std::vector<fault_spec> pending_;
    std::multiset<std::string, std::less<>> redirect_passes_;
    std::set<std::string, std::less<>> looping_targets_;
};

}  // namespace mxd::standin
