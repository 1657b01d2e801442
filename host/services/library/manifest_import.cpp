#include "host/services/library/manifest_import.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_set>

#include "host/common/library/track_record.h"
#include "host/profile/profile.h"
#include "host/services/library/track_store.h"
#include "host/sqlite/foreign_keys_off.h"

namespace host {

namespace {

bool library_is_empty(sqlite::database& db) {
    auto s = db.prepare("SELECT NOT EXISTS (SELECT 1 FROM tracks)");
    s.step();
    return s.column_int(0) == 1;
}

// Fails for the manifest's row `at` (0 for the first) as a path given twice. The file is read
// again up to that row for its line: only a failed import comes here.
[[noreturn]] void given_twice(const std::filesystem::path& file, size_t at) {
    std::ifstream in(file, std::ios::binary);
    manifest_reader reader(in, file.string());
    track_record t;
    for (size_t i = 0; i <= at; ++i)
        if (!reader.next(t)) throw manifest_error(file.string() + ": changed while it was read");
    reader.fail(reader.line(), "the path '" + t.path + "' is given twice");
}

// Into an empty library every row is new: no look-up per row, and the paths' index is built
// once after them. The outcome is a row-by-row check's: the first fault in the file's order.
size_t add_all(sqlite::database& db, manifest_reader& reader, const std::filesystem::path& file) {
    new_tracks_writer w(db);
    try {
        track_record t;
        while (reader.next(t)) w.add(std::move(t));
    } catch (const manifest_error&) {
        // A path given twice before the bad row is the fault to report.
        if (auto at = w.first_repeated_path()) given_twice(file, *at);
        throw;
    }
    if (auto at = w.finish()) given_twice(file, *at);
    return w.added();
}

}  // namespace

import_summary import_manifest(profile& prof, const std::filesystem::path& file,
                               const std::function<void()>& on_writing) {
    // A FIFO or a device would block or never end: a manifest is a file.
    struct stat st{};
    if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw manifest_error(file.string() + ": not a regular file; a manifest is read from a file");
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw manifest_error(file.string() + ": cannot open the file" +
                             (errno ? std::string(": ") + std::strerror(errno) : std::string()));
    manifest_reader reader(in, file.string());

    // Row by row into one transaction: memory stays the same whatever the number of rows, and a
    // bad row (thrown) leaves nothing of the import.
    import_summary summary;
    // Each tag row's track is one this import has just written or found, and the import removes
    // no track: the foreign key's look-up of the track for every tag row (a fifth of the work)
    // is left out.
    sqlite::foreign_keys_off checks_off(prof.db());
    prof.write([&](sqlite::database& db) {
        if (on_writing) on_writing();
        if (library_is_empty(db)) {
            summary.added = add_all(db, reader, file);
            return;
        }
        // A track added by this import has an id above every earlier one; one it updated is
        // noted. Either met again is a path given twice.
        auto last = db.prepare("SELECT coalesce(max(id), 0) FROM tracks");
        last.step();
        const int64_t earlier_ids_end = last.column_int(0) + 1;
        std::unordered_set<int64_t> updated;
        track_writer w(db);
        track_record t;
        while (reader.next(t)) {
            int64_t id = 0;
            if (w.put(t, &id)) {
                ++summary.added;
            } else if (id < earlier_ids_end && updated.insert(id).second) {
                ++summary.updated;
            } else {
                reader.fail(reader.line(), "the path '" + t.path + "' is given twice");
            }
        }
    });
    return summary;
}

}  // namespace host
