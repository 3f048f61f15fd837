#pragma once

#include <string>
#include <string_view>

#include "libs/sqlstore/engine/Engine.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sqlstore::local::tsql {

// Every error of the local engine in SQL Server's words and numbers: SQLite's own texts
// never reach a user. Code that finds a new SQLite failure or a new T-SQL message adds it here.

// The number SQL Server gives the message (its texts as the executor writes them), or 0.
long ErrorNumber(std::string_view message);

// The error with its number filled in from its text when it has none, and its text cut to
// whole characters without control bytes.
engine::EngineError Numbered(const engine::EngineError& error);

// A failed SQLite call on db, while running our translation sql, as SQL Server would report it.
engine::EngineError SqliteError(sqlite3* db, const std::string& sql);
// failed: the statement that failed, not yet reset, when there is one (a duplicate key runs it again
// to name the key's value).
engine::EngineError SqliteError(sqlite3* db, const std::string& sql, int code, const std::string& message,
                                sqlite3_stmt* failed = nullptr);

// Our SQL functions fail with T-SQL's own message; noted here so that SqliteError passes
// that message on and no other SQLite text.
void NoteFunctionError(const std::string& message);

// RAISERROR of severity 11 to 18: an error that ends only its statement.
class RaisedError : public engine::EngineError {
public:
    using engine::EngineError::EngineError;
};

// Whether SQL Server ends only the failing statement (the batch goes on): constraint
// violations, permission errors, RAISERROR 11-18 and arithmetic errors under the
// connection's ANSI_WARNINGS. Everything else ends the batch.
bool EndsOnlyTheStatement(const engine::EngineError& error, bool raised);

// SQL Server's error for statements the local engine does not run: names the statement.
engine::EngineError NotSupported(const std::string& statement);
inline constexpr long kNotSupported = 40517;

// Text from outside (names, values) cut for a message: whole UTF-8 characters only, no NUL
// or control bytes, at most maxBytes (a name of 128 characters fits).
std::string MessageText(std::string_view text, std::size_t maxBytes = 512);

}  // namespace sqlstore::local::tsql
