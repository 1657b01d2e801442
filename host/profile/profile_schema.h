// The profile's tables and how older versions are brought up to date.
#pragma once

#include <cstdint>

#include "host/sqlite/database.h"

namespace host {

// Stored in the database header; a database without it is not ours.
inline constexpr int64_t profile_application_id = 0x4D584450;  // "MXDP"
// Schema version in PRAGMA user_version.
int64_t profile_schema_version();

// Brings the schema from `from` to profile_schema_version() inside the caller's transaction
// (0 is an empty, new database).
void migrate_profile_schema(sqlite::database& db, int64_t from);

}  // namespace host
