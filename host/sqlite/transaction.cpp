#include "host/sqlite/transaction.h"

#include "host/sqlite/database.h"

namespace host::sqlite {

transaction::transaction(database& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

transaction::~transaction() {
    if (done_) return;
    // A failed statement may already have ended the transaction.
    if (db_.in_transaction()) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void transaction::commit() {
    db_.exec("COMMIT");
    done_ = true;
}

}  // namespace host::sqlite
