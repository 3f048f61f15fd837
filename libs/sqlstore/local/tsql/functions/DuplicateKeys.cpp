/*
 * Finds the row that broke a constraint by running the failed statement again under temporary
 * triggers. ReplayFailedRow creates the triggers, and each calls tsql_note_key, so RegisterKeyNote
 * must have run on the same handle first. That function leaves the values in a thread-local list,
 * overwritten row by row, from which ReplayFailedRow takes the last row before it rolls the writes
 * back and drops the triggers.
 */
#include "libs/sqlstore/local/tsql/functions/DuplicateKeys.h"

#include <sqlite3.h>

#include "libs/sqlstore/local/server/SqliteFile.h"
#include "libs/sqlstore/local/tsql/types/SqlValue.h"
#include "libs/sqlstore/local/tsql/types/SqliteQuoting.h"

namespace sqlstore::local::tsql {

namespace {

// Holds the condition's index first, then one entry per column. Thread-local because the trigger's
// call and ReplayFailedRow meet on the thread that steps the statement.
thread_local std::vector<std::optional<std::string>> t_noted;

void NoteKey(sqlite3_context* context, int argc, sqlite3_value** argv) {
    t_noted.clear();
    for (int i = 0; i < argc; ++i) t_noted.push_back(ReadSqliteValue(argv[i]).ToText());
    sqlite3_result_null(context);
}

// Our own bookkeeping: a failure here only means the row stays unknown.
bool Exec(sqlite3* db, const std::string& sql) {
    return server::RunSqliteScriptQuietly(db, sql);
}

// The trigger's note: the first condition the row meets, then the columns' values.
std::string NoteSql(const std::vector<std::string>& columns, const std::vector<RowCondition>& conditions, bool update) {
    std::string which = "-1";
    // Two conditions c0 and c1 give CASE WHEN (c0) THEN 0 WHEN (c1) THEN 1 ELSE -1 END; SQL takes
    // the first true branch, so the order of the conditions decides.
    if (!conditions.empty()) {
        which = "CASE";
        for (std::size_t i = 0; i < conditions.size(); ++i)
            which +=
                " WHEN (" + (update ? conditions[i].onUpdate : conditions[i].onInsert) + ") THEN " + std::to_string(i);
        which += " ELSE -1 END";
    }
    std::string arguments;
    for (const auto& column : columns) arguments += ", NEW." + QuoteName(column);
    return "SELECT tsql_note_key(" + which + arguments + ")";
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

std::optional<FailedRow> ReplayFailedRow(sqlite3* db, sqlite3_stmt* failed, const std::string& table,
                                         const std::vector<std::string>& columns,
                                         const std::vector<RowCondition>& conditions, int code) {
    if (!failed || table.empty() || sqlite3_stmt_readonly(failed)) return std::nullopt;
    // Bindings survive a reset, so the statement runs again with the same parameter values.
    sqlite3_reset(failed);
    const std::string on = " ON " + QuoteName(table) + " BEGIN ";
    std::optional<FailedRow> row;
    // the triggers go in before the savepoint: rolling back a schema change would stop other open statements
    if (Exec(db, "CREATE TEMP TRIGGER \"$dbu_key_insert\" BEFORE INSERT" + on + NoteSql(columns, conditions, false) +
                     "; END") &&
        Exec(db, "CREATE TEMP TRIGGER \"$dbu_key_update\" BEFORE UPDATE" + on + NoteSql(columns, conditions, true) +
                     "; END") &&
        Exec(db, "SAVEPOINT \"$dbu_key\"")) {
        t_noted.clear();
        int rc = SQLITE_ROW;
        while (rc == SQLITE_ROW) rc = sqlite3_step(failed);
        // Read before the reset and the rollback below, which can replace the handle's error.
        const int again = sqlite3_extended_errcode(db);
        sqlite3_reset(failed);
        // once more it must fail the same way; a statement that now succeeds tells nothing
        if (rc != SQLITE_DONE && again == code && t_noted.size() == columns.size() + 1) {
            row.emplace();
            row->condition = t_noted.front() ? std::stoi(*t_noted.front()) : -1;
            row->values.assign(t_noted.begin() + 1, t_noted.end());
        }
        // ROLLBACK TO undoes the writes but leaves the savepoint open; RELEASE then removes it.
        Exec(db, "ROLLBACK TO \"$dbu_key\"");
        Exec(db, "RELEASE \"$dbu_key\"");
    }
    // Runs even when a trigger or the savepoint could not be made, hence IF EXISTS.
    Exec(db, "DROP TRIGGER IF EXISTS temp.\"$dbu_key_insert\"");
    Exec(db, "DROP TRIGGER IF EXISTS temp.\"$dbu_key_update\"");
    t_noted.clear();
    return row;
}

}  // namespace sqlstore::local::tsql
