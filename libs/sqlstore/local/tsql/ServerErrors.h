#pragma once

#include <string>
#include <string_view>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"
#include "libs/sqlstore/local/tsql/errors/MessageText.h"
#include "libs/sqlstore/local/tsql/errors/ServerError.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sqlstore::local::tsql {

// SQLite's failures in SQL Server's words and numbers: SQLite's own texts never reach a user.
// The errors themselves are made by the catalogue in errors/.

using errors::MessageText;

// The error as the client gets it: its text cut to whole characters without control bytes.
errors::ServerError Trimmed(const engine::EngineError& error);

// A failed SQLite call on db, while running our translation sql, as SQL Server would report it.
errors::ServerError SqliteError(sqlite3* db, const std::string& sql);
// failed: the statement that failed, not yet reset, when there is one (a duplicate key runs it again
// to name the key's value).
errors::ServerError SqliteError(sqlite3* db, const std::string& sql, int code, const std::string& message,
                                sqlite3_stmt* failed = nullptr);

// Our SQL functions fail with T-SQL's own error; noted here so that SqliteError passes
// that error on and no SQLite text.
void NoteFunctionError(const std::exception& error);

// RAISERROR of severity 11 to 18, or an error of a dynamic batch that does not parse: an
// error that ends only its statement.
class RaisedError : public errors::ServerError {
public:
    explicit RaisedError(const errors::ServerError& error) : errors::ServerError(error) {}
};

// Whether the error ends only the failing statement (the batch goes on): its entry says so,
// and a raised error always does.
bool EndsOnlyTheStatement(const engine::EngineError& error, bool raised);

}  // namespace sqlstore::local::tsql
