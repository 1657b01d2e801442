#include "jobs/playcount_merge.h"

#include <algorithm>

namespace mxd {

void playcount_merge::add(const metadb_handle_ptr& track, uint32_t playcount) {
    if (positions_stale_) {
        // Jobs sort once, at the end; only a merge going on after it pays for the new places.
        position_.clear();
        for (size_t p = 0; p < tracks_.size(); ++p) position_.emplace(tracks_[p].get(), p);
        positions_stale_ = false;
    }
    auto [it, added] = position_.try_emplace(track.get(), tracks_.size());
    if (!added) {
        sums_[it->second] += playcount;
        return;
    }
    tracks_.push_back(track);
    sums_.push_back(playcount);
}

void playcount_merge::sort_by_playcount() {
    // The sums travel with the positions, so the sort reads them in order.
    struct ranked {
        uint32_t sum;
        size_t position;
    };
    std::vector<ranked> order;
    order.reserve(tracks_.size());
    for (size_t p = 0; p < tracks_.size(); ++p) order.push_back({sums_[p], p});
    std::stable_sort(order.begin(), order.end(),
                     [](const ranked& a, const ranked& b) { return a.sum > b.sum; });
    metadb_handle_list tracks;
    std::vector<uint32_t> sums;
    tracks.reserve(order.size());
    sums.reserve(order.size());
    for (const ranked& r : order) {
        tracks.push_back(std::move(tracks_[r.position]));
        sums.push_back(r.sum);
    }
    tracks_ = std::move(tracks);
    sums_ = std::move(sums);
    positions_stale_ = true;
}

}  // namespace mxd
