/*
 * Parses fault descriptions and decides which request gets which fault. fault_store keeps a queue
 * of pending faults plus two records of redirected targets, all under one mutex. take() consults
 * the looping targets first, then the one-time passes, and only then the queue, so a request that
 * follows a redirect does not use up another fault.
 */
#include "faults.h"

#include <charconv>
#include <utility>

#include "form_text.h"

namespace mxd::standin {

namespace {

struct kind_name {
    std::string_view name;
    fault_kind kind;
};

// The spelling accepted in kind=...; two names have a hyphen where the enumerator has an
// underscore. A kind without an entry here cannot be requested.
constexpr kind_name kind_names[] = {
    {"delay", fault_kind::delay},
    {"stall", fault_kind::stall},
    {"truncate", fault_kind::truncate},
    {"drop", fault_kind::drop},
    {"http500", fault_kind::http500},
    {"redirect", fault_kind::redirect},
    {"redirect-loop", fault_kind::redirect_loop},
    {"big", fault_kind::big},
    {"deep", fault_kind::deep},
    {"notxml", fault_kind::notxml},
    {"hold", fault_kind::hold},
    {"drip", fault_kind::drip},
    {"many-pages", fault_kind::many_pages},
};

// The whole text must be a number that fits: "", "-1" and "12x" fail. For "12x" out is already 12
// by then, so it must not be used after a failure.
bool parse_unsigned(std::string_view text, unsigned& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size() && !text.empty();
}

bool matches(const fault_spec& f, std::string_view method, std::string_view target) {
    if (!f.method.empty() && f.method != method) return false;
    if (!f.path.empty() && target.find(f.path) == std::string_view::npos) return false;
    return true;
}

}  // namespace

std::optional<fault_spec> parse_fault_spec(std::string_view text, std::string& error) {
    fault_spec fault;
    bool have_kind = false;
    for (auto [raw_name, raw_value] : split_form(text)) {
        std::string name = form_decode(raw_name);
        std::string value = form_decode(raw_value);
        if (name == "kind") {
            // Reset for each kind field: the last one wins, and an unknown one is an error even
            // after a valid one.
            have_kind = false;
            for (const auto& k : kind_names)
                if (k.name == value) {
                    fault.kind = k.kind;
                    have_kind = true;
                }
            if (!have_kind) {
                error = "unknown fault kind '" + value + "'";
                return std::nullopt;
            }
        } else if (name == "method") {
            fault.method = value;
        } else if (name == "path") {
            // Decoded once here but compared with the raw target, so matching a literal "%20"
            // there takes "%2520" in the spec.
            fault.path = value;
        } else if (name == "count" || name == "ms" || name == "bytes") {
            unsigned& field = name == "count" ? fault.count : name == "ms" ? fault.ms : fault.bytes;
            if (!parse_unsigned(value, field)) {
                error = "fault field '" + name + "' needs a number, got '" + value + "'";
                return std::nullopt;
            }
        } else {
            error = "unknown fault field '" + name + "'";
            return std::nullopt;
        }
    }
    if (!have_kind) {
        error = "fault needs kind=...";
        return std::nullopt;
    }
    return fault;
}

void fault_store::add(fault_spec fault) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(fault));
}

void fault_store::clear() {
    std::lock_guard lock(mutex_);
    pending_.clear();
    // Forgets redirects in progress too, so the repeated request is then treated like a new one.
    redirect_passes_.clear();
    looping_targets_.clear();
}

std::optional<fault_spec> fault_store::take(std::string_view method, std::string_view target) {
    std::lock_guard lock(mutex_);
    if (looping_targets_.contains(target)) {
        fault_spec loop;
        loop.kind = fault_kind::redirect_loop;
        return loop;
    }
    if (auto pass = redirect_passes_.find(target); pass != redirect_passes_.end()) {
        // Erases by iterator to use up a single pass; two redirects of one target leave two
        // passes, and erasing by value would drop both.
        redirect_passes_.erase(pass);
        return std::nullopt;
    }
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (!matches(*it, method, target)) continue;
        // Copied first, because the erase below invalidates the entry.
        fault_spec taken = *it;
        // A count of 2 becomes 1 and stays, then 0 and is removed. An initial 0 is never
        // decremented and so never runs out.
        if (it->count > 0 && --it->count == 0) pending_.erase(it);
        if (taken.kind == fault_kind::redirect) redirect_passes_.emplace(target);
        // From now on the target loops whatever count is left on the entry.
        if (taken.kind == fault_kind::redirect_loop) looping_targets_.emplace(target);
        return taken;
    }
    return std::nullopt;
}

}  // namespace mxd::standin
