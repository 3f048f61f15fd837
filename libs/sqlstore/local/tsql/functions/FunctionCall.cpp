/*
 * Bridges SQLite's C callbacks to bodies that work on SqlValue, and registers such callbacks on a
 * handle.
 */
#include "libs/sqlstore/local/tsql/functions/FunctionCall.h"

#include <sqlite3.h>

#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"

namespace sqlstore::local::tsql {

void ResultOf(sqlite3_context* ctx, int argc, sqlite3_value** argv, SqlValue (*body)(const FunctionArgs&, void*),
              void* data) {
    // An exception must not unwind through SQLite's C code, which calls this, so reading the
    // arguments is inside the try as well.
    try {
        FunctionArgs args;
        args.reserve(static_cast<std::size_t>(argc));
        for (int i = 0; i < argc; ++i) args.push_back(ReadSqliteValue(argv[i]));
        ResultSqlValue(ctx, body(args, data));
    } catch (const std::exception& error) {
        NoteFunctionError(error);
        sqlite3_result_error(ctx, error.what(), -1);
    }
}

void RegisterFunction(sqlite3* db, const char* name, int args, SqliteFunction function, void* data,
                      bool deterministic) {
    const int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
    // No destructor is passed, so data stays the caller's to keep alive.
    if (sqlite3_create_function_v2(db, name, args, flags, data, function, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw errors::FunctionNotRegistered(name);
}

}  // namespace sqlstore::local::tsql
