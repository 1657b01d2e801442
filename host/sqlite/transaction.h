// A write transaction that rolls back unless commit() was called.
#pragma once

namespace host::sqlite {

class database;

class transaction {
public:
    // BEGIN IMMEDIATE: takes the write lock at once, so a busy database fails here and not
    // halfway through the work. Inside a transaction already open it is a savepoint of that
    // one: its commit keeps the work for the outer commit, its rollback undoes only its own.
    explicit transaction(database& db);
    ~transaction();
    transaction(const transaction&) = delete;
    transaction& operator=(const transaction&) = delete;

    // Throws when the commit fails; the transaction is rolled back then.
    void commit();

private:
    database& db_;
    bool nested_;
    bool done_ = false;
};

}  // namespace host::sqlite
