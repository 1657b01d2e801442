// Adds up play counts per library track across several feeds and orders the tracks by the sums.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "sdk/services/metadb.h"

namespace mxd {

class playcount_merge {
public:
    // Merges into `tracks`, which must be empty and outlive the merge.
    explicit playcount_merge(metadb_handle_list& tracks) : tracks_(tracks) {}

    // A track already merged has the count added to its sum (32-bit unsigned, wrapping); a new
    // one is appended with it. Found through a hash of the handle, so merging stays linear.
    void add(const metadb_handle_ptr& track, uint32_t playcount);

    // Orders the tracks by sum, highest first. Equal sums keep the order in which the tracks were
    // first reached, so the result is the same on every run. A later add finds the tracks at
    // their new places.
    void sort_by_playcount();

    // Entry p is the sum of track p.
    const std::vector<uint32_t>& sums() const { return sums_; }

private:
    metadb_handle_list& tracks_;
    std::vector<uint32_t> sums_;
    std::unordered_map<const metadb_handle*, size_t> position_;
    bool positions_stale_ = false;  // after a sort, until the next add
};

}  // namespace mxd
