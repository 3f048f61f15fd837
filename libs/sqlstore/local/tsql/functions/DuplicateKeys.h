#pragma once

#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlstore::local::tsql {

// SQLite says which kind of constraint a row broke, not which constraint nor the row's values,
// which SQL Server's messages name. The failed statement runs once more, with a note taken of
// each row just before SQLite checks it, and is rolled back: the last row noted is the one.

// A condition on the row about to be written, as SQL of a trigger: the row is NEW."column";
// an UPDATE's row before the change is OLD. One text for an INSERT and one for an UPDATE.
struct RowCondition {
    std::string onInsert;
    std::string onUpdate;
};

struct FailedRow {
    std::vector<std::optional<std::string>> values;  // of the columns asked for, as KeyValueText takes them
    int condition = -1;                              // the first condition the row met, or -1
};

// The row the failed statement (not yet reset) was writing into table when it failed with the
// extended result code again; nullopt when it could not be found.
std::optional<FailedRow> ReplayFailedRow(sqlite3* db, sqlite3_stmt* failed, const std::string& table,
                                         const std::vector<std::string>& columns,
                                         const std::vector<RowCondition>& conditions, int code);

// A row's key as the server writes it in these messages: values comma-separated, NULL as <NULL>.
std::string KeyValueText(const std::vector<std::optional<std::string>>& values);

// Registers the function the noting trigger calls.
void RegisterKeyNote(sqlite3* db);

}  // namespace sqlstore::local::tsql
