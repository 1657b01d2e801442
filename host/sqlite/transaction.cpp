/*
 * Opens a transaction or, inside one, a savepoint, and undoes it on destruction unless commit
 * succeeded.
 */
#include "host/sqlite/transaction.h"

#include "host/sqlite/database.h"

namespace host::sqlite {

transaction::transaction(database& db) : db_(db), nested_(db.in_transaction()) {
    db_.exec(nested_ ? "SAVEPOINT nested" : "BEGIN IMMEDIATE");
}

transaction::~transaction() {
    if (done_) return;
    // A failed statement may already have ended the transaction.
    if (!db_.in_transaction()) return;
    // ROLLBACK TO leaves the savepoint open, so RELEASE must follow. The result is ignored: a
    // destructor must not throw.
    sqlite3_exec(db_.handle(), nested_ ? "ROLLBACK TO nested; RELEASE nested" : "ROLLBACK",
                 nullptr, nullptr, nullptr);
}

void transaction::commit() {
    db_.exec(nested_ ? "RELEASE nested" : "COMMIT");
    // Not reached when exec throws, so the destructor still rolls back after a failed commit.
    done_ = true;
}

}  // namespace host::sqlite
