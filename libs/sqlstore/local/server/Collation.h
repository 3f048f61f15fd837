#pragma once

#include <string_view>

struct sqlite3;

namespace sqlstore::local::server {

// The collation of every character column and of every comparison between character
// values: ASCII letters without regard to case, trailing blanks ignored, other bytes as
// they are. Declared by name in the files' schemas, so every connection registers it.
inline constexpr std::string_view kCollation = "TSQL_CI";

int CompareCollated(std::string_view a, std::string_view b);
void RegisterCollation(sqlite3* db);

}  // namespace sqlstore::local::server
