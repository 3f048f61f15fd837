#pragma once

#include <string_view>

struct sqlite3;

namespace sqlstore::local::server {

// The collation of every character column and of every comparison between character
// values: letters without regard to case (Ä as ä), trailing blanks ignored, characters in
// code point order. Declared by name in the files' schemas, so every connection registers it.
inline constexpr std::string_view kCollation = "TSQL_CI";

int CompareCollated(std::string_view a, std::string_view b);
void RegisterCollation(sqlite3* db);

}  // namespace sqlstore::local::server
