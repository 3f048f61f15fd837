#pragma once

#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlstore::local::tsql {

// SQLite names the key a row broke but not the row's value, which SQL Server's 2627 and 2601
// messages end with. The failed statement runs once more, with a note taken of each row's key
// just before SQLite checks it, and is rolled back: the last key noted is the duplicate.

// The key's values as the server writes them ("1, x", "<NULL>"), or nullopt when they could
// not be found. failed is the statement that broke the key, not yet reset.
std::optional<std::string> DuplicateKeyValue(sqlite3* db, sqlite3_stmt* failed, const std::string& table,
                                             const std::vector<std::string>& columns);

// A row's key as the server writes it in these messages: values comma-separated, NULL as <NULL>.
std::string KeyValueText(const std::vector<std::optional<std::string>>& values);

// Registers the function the noting trigger calls.
void RegisterKeyNote(sqlite3* db);

}  // namespace sqlstore::local::tsql
