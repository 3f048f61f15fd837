#pragma once

#include <string>
#include <vector>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/types/SqlValue.h"

namespace sqlstore::local::tsql {

class Session;

// SQL Server checks an UPDATE's unique keys once all its rows have changed; SQLite checks each
// row as it changes it, so UPDATE T SET id = id + 1 fails there on the way. Such an UPDATE runs
// again in two passes inside a savepoint: the key columns of its rows first take placeholders of
// their own, then their new values, so that only a duplicate left at the end fails. No row is
// deleted, so no ON DELETE action fires. Foreign keys are deferred over both passes and checked
// once after them, as the server checks them at the statement's end.
struct KeyUpdate {
    std::string table;                 // the table's SQLite name
    std::vector<std::string> columns;  // the SET columns, in order
    // The rows to change and their values: "$rid" (the rowid), then "$v0", "$v1"... (each SET
    // column's new value, as stored); binds fill its markers in order.
    std::string select;
    std::vector<SqlValue> binds;
    bool nested = false;  // another statement steps (a function's body runs)
};

// SQLite's refusal of a row's key (2627, 2601): one the two passes may lift.
bool IsDuplicateKey(const engine::EngineError& error);

// Runs the UPDATE in two passes; the number of rows it changed. Throws the statement's error
// with nothing changed (2627, 2601, 547, ...), refused itself when an identity column changes,
// and not-supported when the passes cannot be made sound (a foreign key that acts ON UPDATE on a
// changed key, a function's body).
long long UpdateKeysSetWise(Session& session, const KeyUpdate& update, const engine::EngineError& refused);

}  // namespace sqlstore::local::tsql
