#include "jobs/duplicate_removal.h"

#include <unordered_set>

namespace mxd {

// The first occurrence survives: it is the one reached first, so the playlist follows the order
// of discovery (feed order, then user or level order).
void remove_duplicate_handles(metadb_handle_list& handles) {
    std::unordered_set<const metadb_handle*> seen;
    seen.reserve(handles.size());
    size_t kept = 0;
    for (size_t i = 0; i < handles.size(); ++i) {
        if (!seen.insert(handles[i].get()).second) continue;
        if (kept != i) handles[kept] = std::move(handles[i]);
        ++kept;
    }
    handles.resize(kept);
}

}  // namespace mxd
