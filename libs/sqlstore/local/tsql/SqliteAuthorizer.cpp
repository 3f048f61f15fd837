#include "libs/sqlstore/local/tsql/SqliteAuthorizer.h"

#include <sqlite3.h>

#include <array>
#include <string>
#include <string_view>

#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/tsql/ServerErrors.h"

namespace sqlstore::local::tsql {

namespace {

// What the engine reads of SQLite's own tables itself (column and key details of its tables).
constexpr std::array kEngineReads = {"pragma_table_info", "pragma_index_list", "pragma_index_info",
                                     "pragma_foreign_key_list"};
constexpr std::array kSqliteTables = {"dbstat", "sqlite_dbpage", "sqlite_stmt"};

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && server::NamesEqual(text.substr(0, prefix.size()), prefix);
}

bool IsRefusedTable(std::string_view name)
{
    for (const char* read : kEngineReads)
        if (server::NamesEqual(name, read))
            return false;
    if (StartsWith(name, "pragma_"))
        return true;
    for (const char* table : kSqliteTables)
        if (server::NamesEqual(name, table))
            return true;
    return false;
}

bool IsRefusedFunction(std::string_view name)
{
    return StartsWith(name, "sqlite_") || server::NamesEqual(name, "load_extension") ||
           server::NamesEqual(name, "fts3_tokenizer");
}

struct Refusal {
    bool function = false;
    std::string name;
};
thread_local std::optional<Refusal> t_refusal;

int Authorize(void*, int action, const char* third, const char* fourth, const char*, const char*)
{
    switch (action) {
    case SQLITE_READ:
        if (third && IsRefusedTable(third)) {
            t_refusal = Refusal{false, third};
            return SQLITE_DENY;
        }
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        if (fourth && IsRefusedFunction(fourth)) {
            t_refusal = Refusal{true, fourth};
            return SQLITE_DENY;
        }
        return SQLITE_OK;
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        t_refusal = Refusal{false, third ? third : ""};
        return SQLITE_DENY;
    default:
        return SQLITE_OK;
    }
}

}  // namespace

void InstallAuthorizer(sqlite3* db)
{
    sqlite3_set_authorizer(db, Authorize, nullptr);
}

std::optional<engine::EngineError> TakeAuthorizerRefusal()
{
    if (!t_refusal)
        return std::nullopt;
    const Refusal refusal = std::move(*t_refusal);
    t_refusal.reset();
    if (refusal.function)
        return Numbered(engine::EngineError("'" + MessageText(refusal.name) + "' is not a recognized built-in function name."));
    return Numbered(engine::EngineError("Invalid object name '" + MessageText(refusal.name) + "'."));
}

}  // namespace sqlstore::local::tsql
