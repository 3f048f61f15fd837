/*
 * Puts three functions on a SQLite connection: one runs user functions, one guards recursion depth
 * and one reads module text. The session travels as SQLite's user data, a plain pointer without a
 * destructor, so it must outlive any use of these functions on the connection. Failures are noted
 * for the session's error translation and also handed to SQLite, which ends the statement.
 */
#include <sqlite3.h>

#include "libs/sqlstore/local/tsql/catalog/Session.h"
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"

// The SQL functions a session's database gets that call back into the session.
namespace sqlstore::local::tsql {

namespace {

// tsql_udf(object_id, arguments...): the session's executor runs the function's body.
void UserFunctionCall(sqlite3_context* context, int argc, sqlite3_value** argv) {
    auto* session = static_cast<Session*>(sqlite3_user_data(context));
    try {
        // The function is registered for any number of arguments, so the object id may be missing;
        // this test also keeps argc - 1 below from going negative.
        if (!session->userFunctions || argc < 1) throw errors::FunctionOutsideBatch();
        std::vector<SqlValue> args;
        args.reserve(static_cast<std::size_t>(argc - 1));
        // Starts at 1 because argv[0] is the object id: tsql_udf(7, a, b) passes a and b to
        // function 7.
        for (int i = 1; i < argc; ++i) args.push_back(ReadSqliteValue(argv[i]));
        ResultSqlValue(context, session->userFunctions->CallUserFunction(sqlite3_value_int64(argv[0]), args));
    } catch (const std::exception& error) {
        NoteFunctionError(error);
        sqlite3_result_error(context, error.what(), -1);
    }
}

// tsql_cte_level(level, limit): the level of a recursive common table's row, failing past the limit
// (0: none) where SQLite alone would recurse for ever.
void CommonTableLevel(sqlite3_context* context, int, sqlite3_value** argv) {
    const sqlite3_int64 level = sqlite3_value_int64(argv[0]);
    const sqlite3_int64 limit = sqlite3_value_int64(argv[1]);
    // The limit itself is allowed: with a limit of 100, level 100 passes and level 101 fails.
    if (limit > 0 && level > limit) {
        const errors::ServerError error = errors::MaximumRecursionExhausted(std::to_string(limit));
        NoteFunctionError(error);
        sqlite3_result_error(context, error.what(), -1);
        return;
    }
    sqlite3_result_int64(context, level);
}

// OBJECT_DEFINITION(object_id): the module's text, NULL when encrypted or unknown.
void ObjectDefinition(sqlite3_context* context, int, sqlite3_value** argv) {
    auto* session = static_cast<Session*>(sqlite3_user_data(context));
    // Tested first because sqlite3_value_int64 would read NULL as 0 and look up that id.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    try {
        const auto object = session->Database().Objects().FindById(sqlite3_value_int64(argv[0]));
        // A table has no module text. SQLITE_TRANSIENT makes SQLite copy the definition, as the
        // object found here is gone when the callback returns.
        if (!object || object->isEncrypted || object->type == server::ObjectType::UserTable)
            sqlite3_result_null(context);
        else
            sqlite3_result_text(context, object->definition.c_str(), static_cast<int>(object->definition.size()),
                                SQLITE_TRANSIENT);
    } catch (const std::exception& error) {
        NoteFunctionError(error);
        sqlite3_result_error(context, error.what(), -1);
    }
}

}  // namespace

// The argument counts 2 and 1 are enforced by SQLite, which is why those two callbacks read argv
// without checking argc. The level check needs no session and gets a null pointer.
void RegisterUserFunctionCall(sqlite3* db, Session* session) {
    if (sqlite3_create_function_v2(db, "tsql_udf", -1, SQLITE_UTF8, session, UserFunctionCall, nullptr, nullptr,
                                   nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(db, "tsql_cte_level", 2, SQLITE_UTF8, nullptr, CommonTableLevel, nullptr, nullptr,
                                   nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(db, "tsql_object_definition", 1, SQLITE_UTF8, session, ObjectDefinition, nullptr,
                                   nullptr, nullptr) != SQLITE_OK)
        throw errors::ModuleFunctionsNotRegistered();
}

}  // namespace sqlstore::local::tsql
