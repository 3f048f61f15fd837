#pragma once

#include <string>
#include <string_view>

namespace sqlstore::local::server {

// Catalog tables inside a database file start with this; no user object may (the T-SQL
// side refuses such names, and SQLite itself keeps "sqlite_").
inline constexpr std::string_view kReservedPrefix = "$dbu_";
bool IsReservedName(std::string_view name);

// A name for a login, user, role, schema, object or database: 1 to 128 characters, no
// control characters. Throws engine::EngineError naming what is wrong (kind: "login", ...).
void CheckName(std::string_view name, std::string_view kind);

// SQL Server's 15151: "Cannot <action> '<name>', because it does not exist or you do not
// have permission.", as engine::EngineError. action: "drop the user", "alter the server role", ...
[[noreturn]] void ThrowMissingOrDenied(std::string_view action, std::string_view name);

// ASCII lower case, the folding that NOCASE comparisons use.
std::string FoldCase(std::string_view text);
bool NamesEqual(std::string_view a, std::string_view b);

}  // namespace sqlstore::local::server
