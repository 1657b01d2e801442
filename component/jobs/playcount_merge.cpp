#include "jobs/playcount_merge.h"

#include <algorithm>
#include <numeric>

namespace mxd {

void playcount_merge::add(const metadb_handle_ptr& track, uint32_t playcount) {
    auto [it, added] = position_.try_emplace(track.get(), tracks_.size());
    if (!added) {
        sums_[it->second] += playcount;
        return;
    }
    tracks_.push_back(track);
    sums_.push_back(playcount);
}

void playcount_merge::sort_by_playcount() {
    std::vector<size_t> order(tracks_.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return sums_[a] > sums_[b]; });
    metadb_handle_list tracks;
    std::vector<uint32_t> sums;
    tracks.reserve(order.size());
    sums.reserve(order.size());
    for (size_t i : order) {
        tracks.push_back(std::move(tracks_[i]));
        sums.push_back(sums_[i]);
    }
    tracks_ = std::move(tracks);
    sums_ = std::move(sums);
    position_.clear();
    for (size_t p = 0; p < tracks_.size(); ++p) position_.emplace(tracks_[p].get(), p);
}

}  // namespace mxd
