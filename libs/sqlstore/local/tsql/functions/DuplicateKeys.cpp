#include "libs/sqlstore/local/tsql/functions/DuplicateKeys.h"

#include <sqlite3.h>

#include "libs/sqlstore/local/tsql/types/SqlValue.h"
#include "libs/sqlstore/local/tsql/types/SqliteQuoting.h"

namespace sqlstore::local::tsql {

namespace {

thread_local std::vector<std::optional<std::string>> t_noted;

void NoteKey(sqlite3_context* context, int argc, sqlite3_value** argv) {
    t_noted.clear();
    for (int i = 0; i < argc; ++i) t_noted.push_back(ReadSqliteValue(argv[i]).ToText());
    sqlite3_result_null(context);
}

// Our own bookkeeping: a failure here only means the value stays unknown.
bool Exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

std::string KeyValueText(const std::vector<std::optional<std::string>>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + values[i].value_or("<NULL>");
    return text;
}

void RegisterKeyNote(sqlite3* db) {
    sqlite3_create_function_v2(db, "tsql_note_key", -1, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, NoteKey, nullptr,
                               nullptr, nullptr);
}

std::optional<std::string> DuplicateKeyValue(sqlite3* db, sqlite3_stmt* failed, const std::string& table,
                                             const std::vector<std::string>& columns) {
    if (!failed || columns.empty() || sqlite3_stmt_readonly(failed)) return std::nullopt;
    sqlite3_reset(failed);
    std::string arguments;
    for (std::size_t i = 0; i < columns.size(); ++i) arguments += (i ? ", NEW." : "NEW.") + QuoteName(columns[i]);
    const std::string body = " ON " + QuoteName(table) + " BEGIN SELECT tsql_note_key(" + arguments + "); END";
    std::optional<std::string> value;
    // the triggers go in before the savepoint: rolling back a schema change would stop other open statements
    if (Exec(db, "CREATE TEMP TRIGGER \"$dbu_key_insert\" BEFORE INSERT" + body) &&
        Exec(db, "CREATE TEMP TRIGGER \"$dbu_key_update\" BEFORE UPDATE" + body) &&
        Exec(db, "SAVEPOINT \"$dbu_key\"")) {
        t_noted.clear();
        int rc = SQLITE_ROW;
        while (rc == SQLITE_ROW) rc = sqlite3_step(failed);
        const int code = sqlite3_extended_errcode(db);
        sqlite3_reset(failed);
        // once more it must fail on a key; a statement that now succeeds tells nothing
        if (rc != SQLITE_DONE && (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE) &&
            t_noted.size() == columns.size())
            value = KeyValueText(t_noted);
        Exec(db, "ROLLBACK TO \"$dbu_key\"");
        Exec(db, "RELEASE \"$dbu_key\"");
    }
    Exec(db, "DROP TRIGGER IF EXISTS temp.\"$dbu_key_insert\"");
    Exec(db, "DROP TRIGGER IF EXISTS temp.\"$dbu_key_update\"");
    t_noted.clear();
    return value;
}

}  // namespace sqlstore::local::tsql
