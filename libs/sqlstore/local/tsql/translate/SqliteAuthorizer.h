#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/errors/ServerError.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

struct sqlite3;

namespace sqlstore::local::tsql {

// The second wall behind the translator: on a database's connection, SQLite refuses to
// prepare a statement that names what is SQLite's own and never the engine's (its pragma
// and page tables other than the few the engine reads itself, its own functions,
// ATTACH and DETACH), whatever SQL reaches it.
void InstallAuthorizer(sqlite3* db);

// A name SQLite resolves to an object of its own (its schema, pragma and page tables),
// never a user's: T-SQL cannot name one, nor create a table of that name.
bool IsSqliteObjectName(std::string_view name);

// Whether SQLite's parser reads the whole of a statement, whatever its names resolve to (a
// statement nested deeper than the parser holds fails before that). Compiles nothing; the
// engine's authorizer is in place again after.
bool SqliteParsesWhole(sqlite3* db, std::string_view sql);

// The tables a statement reads, as SQLite names them, found as SQLite compiles it (nothing
// runs); empty when it does not compile. The engine's authorizer is in place again after.
std::vector<std::string> SqliteTablesRead(sqlite3* db, std::string_view sql);

// The T-SQL error for the last statement the authorizer refused on this thread, once:
// the refused name as an unknown object or function.
std::optional<errors::ServerError> TakeAuthorizerRefusal();

}  // namespace sqlstore::local::tsql
