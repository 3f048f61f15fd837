#pragma once

#include <string>

#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sqlstore::local::tsql {

// SQLite's failures in SQL Server's words and numbers: SQLite's own texts never reach a user.
// The errors themselves are made by the catalogue in errors/.

// A failed SQLite call on db, while running our translation sql, as SQL Server would report it.
errors::ServerError SqliteError(sqlite3* db, const std::string& sql);
// failed: the statement that failed, not yet reset, when there is one (a duplicate key runs it again
// to name the key's value).
errors::ServerError SqliteError(sqlite3* db, const std::string& sql, int code, const std::string& message,
                                sqlite3_stmt* failed = nullptr);

}  // namespace sqlstore::local::tsql
