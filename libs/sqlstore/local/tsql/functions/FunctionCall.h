#pragma once

#include <optional>
#include <string>
#include <vector>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/types/SqlValue.h"

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace sqlstore::local::tsql {

using FunctionArgs = std::vector<SqlValue>;
using SqliteFunction = void (*)(sqlite3_context*, int, sqlite3_value**);

#define DBU_FUNCTION(name) void name(sqlite3_context* ctx, int argc, sqlite3_value** argv)

// Reads the arguments, runs body and hands its value to SQLite. A T-SQL error becomes the
// SQLite error of the call, noted so that its text (and the number it stands for) passes on.
void ResultOf(sqlite3_context* ctx, int argc, sqlite3_value** argv, SqlValue (*body)(const FunctionArgs&, void*),
              void* data);

template <class F>
void CallFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv, F body) {
    ResultOf(
        ctx, argc, argv, [](const FunctionArgs& args, void* data) { return (*static_cast<F*>(data))(args); }, &body);
}

// Registers one function; throws engine::EngineError when SQLite refuses it.
void RegisterFunction(sqlite3* db, const char* name, int args, SqliteFunction function, void* data, bool deterministic);

}  // namespace sqlstore::local::tsql
