#pragma once

#include <string>
#include <string_view>

#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sqlstore::local::tsql {

// SQLite's failures in SQL Server's words and numbers, told apart by SQLite's result codes and
// by what the engine finds out itself: SQLite's texts are never read, and never reach a user.
// The errors themselves are made by the catalogue in errors/.

// A failed SQLite call on db, while running our translation sql, as SQL Server would report it.
// failed: the statement that failed, not yet reset (a broken constraint runs it again to find
// the row); null when it did not prepare.
errors::ServerError SqliteError(sqlite3* db, const std::string& sql, sqlite3_stmt* failed = nullptr);

// The same thrown: how a server::SqliteStatement of the T-SQL side reports its failure.
[[noreturn]] void ThrowSqliteError(sqlite3* db, sqlite3_stmt* failed, std::string_view sql);

}  // namespace sqlstore::local::tsql
