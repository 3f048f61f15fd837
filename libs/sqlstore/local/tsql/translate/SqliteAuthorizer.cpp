#include "libs/sqlstore/local/tsql/translate/SqliteAuthorizer.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <string_view>

#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/server/SqliteFile.h"
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"

namespace sqlstore::local::tsql {

namespace {

// What the engine reads of SQLite's own tables itself: its schema, and the pragma tables
// that describe one table or index (their columns, indexes and keys).
constexpr std::array kEngineReads = {"sqlite_schema",
                                     "sqlite_master",
                                     "sqlite_temp_schema",
                                     "sqlite_temp_master",
                                     "sqlite_sequence",
                                     "sqlite_stat1",
                                     "sqlite_stat4",
                                     "pragma_table_info",
                                     "pragma_table_xinfo",
                                     "pragma_index_list",
                                     "pragma_index_info",
                                     "pragma_index_xinfo",
                                     "pragma_foreign_key_list",
                                     "pragma_foreign_key_check"};

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && server::NamesEqual(text.substr(0, prefix.size()), prefix);
}

bool IsRefusedTable(std::string_view name) {
    if (!IsSqliteObjectName(name)) return false;
    for (const char* read : kEngineReads)
        if (server::NamesEqual(name, read)) return false;
    return true;
}

// SQLite's functions that tell of the engine or reach outside it. (Its internal sqlite_
// functions, which ALTER TABLE runs, cannot be called from SQL text anyway.)
constexpr std::array kRefusedFunctions = {
    "sqlite_version", "sqlite_source_id", "sqlite_compileoption_get", "sqlite_compileoption_used", "sqlite_offset",
    "load_extension", "fts3_tokenizer"};

bool IsRefusedFunction(std::string_view name) {
    for (const char* refused : kRefusedFunctions)
        if (server::NamesEqual(name, refused)) return true;
    return false;
}

struct Refusal {
    bool function = false;
    std::string name;
};
thread_local std::optional<Refusal> t_refusal;

int Authorize(void*, int action, const char* third, const char* fourth, const char*, const char*) {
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

bool IsSqliteObjectName(std::string_view name) {
    if (StartsWith(name, "sqlite_") || server::NamesEqual(name, "dbstat")) return true;
    if (!StartsWith(name, "pragma_")) return false;
    // pragma_<pragma> for each pragma this SQLite knows; every pragma_ name if it cannot tell
    static const std::optional<std::set<std::string>> known = [] {
        std::optional<std::set<std::string>> names;
        sqlite3* scratch = nullptr;
        if (sqlite3_open(":memory:", &scratch) == SQLITE_OK) {
            try {
                server::SqliteStatement pragmas(scratch, "PRAGMA pragma_list");
                names.emplace();
                while (pragmas.step()) names->insert(server::FoldCase(pragmas.text(0)));
            } catch (const engine::EngineError&) {
                names.reset();  // every pragma_ name, then
            }
        }
        sqlite3_close(scratch);
        return names && !names->empty() ? names : std::nullopt;
    }();
    return !known || known->contains(server::FoldCase(name.substr(7)));
}

void InstallAuthorizer(sqlite3* db) {
    sqlite3_set_authorizer(db, Authorize, nullptr);
}

namespace {

// The first question SQLite asks of a statement comes once its parser has read all of it;
// the answer stops the compile there.
int NoteAsked(void* asked, int, const char*, const char*, const char*, const char*) {
    *static_cast<bool*>(asked) = true;
    return SQLITE_DENY;
}

struct NotPrepared {};

void Refuse(sqlite3*, sqlite3_stmt*, std::string_view) {
    throw NotPrepared{};
}

}  // namespace

namespace {

// The engine's answer, with each table the statement reads noted.
int NoteRead(void* tables, int action, const char* third, const char* fourth, const char* fifth, const char* sixth) {
    const int answer = Authorize(nullptr, action, third, fourth, fifth, sixth);
    auto& read = *static_cast<std::vector<std::string>*>(tables);
    if (action == SQLITE_READ && answer == SQLITE_OK && third &&
        std::find(read.begin(), read.end(), third) == read.end())
        read.emplace_back(third);
    return answer;
}

}  // namespace

std::vector<std::string> SqliteTablesRead(sqlite3* db, std::string_view sql) {
    std::vector<std::string> tables;
    sqlite3_set_authorizer(db, NoteRead, &tables);
    try {
        const server::SqliteStatement compiled(db, sql, Refuse);
    } catch (const NotPrepared&) {
        tables.clear();
    } catch (...) {
        InstallAuthorizer(db);
        throw;
    }
    InstallAuthorizer(db);
    TakeAuthorizerRefusal();  // a refusal here is the compile's own
    return tables;
}

bool SqliteParsesWhole(sqlite3* db, std::string_view sql) {
    bool asked = false;
    sqlite3_set_authorizer(db, NoteAsked, &asked);
    try {
        const server::SqliteStatement compiled(db, sql, Refuse);
    } catch (const NotPrepared&) {
        // the refusal it was meant to get, or the parser's own failure
    } catch (...) {
        InstallAuthorizer(db);
        throw;
    }
    InstallAuthorizer(db);
    return asked;
}

std::optional<errors::ServerError> TakeAuthorizerRefusal() {
    if (!t_refusal) return std::nullopt;
    const Refusal refusal = std::move(*t_refusal);
    t_refusal.reset();
    if (refusal.function) return errors::NotBuiltInFunction(MessageText(refusal.name));
    return errors::InvalidObjectName(MessageText(refusal.name));
}

}  // namespace sqlstore::local::tsql
