// The connection's foreign key checks, off for the life of this object. For writes whose every
// reference is made by the same transaction and that remove nothing: there the checks cannot
// fail, and they cost a look-up of the referred row for every row written. The pragma takes
// effect only outside a transaction, so this is made before one begins. Should the pragma fail,
// the checks stay on: slower, never wrong.
#pragma once

#include <sqlite3.h>

#include "host/sqlite/database.h"

namespace host::sqlite {

class foreign_keys_off {
public:
    explicit foreign_keys_off(database& db) : db_(db) { set("PRAGMA foreign_keys = OFF"); }
    ~foreign_keys_off() { set("PRAGMA foreign_keys = ON"); }
    foreign_keys_off(const foreign_keys_off&) = delete;
    foreign_keys_off& operator=(const foreign_keys_off&) = delete;

private:
    void set(const char* pragma) { sqlite3_exec(db_.handle(), pragma, nullptr, nullptr, nullptr); }

    database& db_;
};

}  // namespace host::sqlite
