#pragma once

#include <string>
#include <string_view>

struct sqlite3;

namespace sqlstore::local::tsql {

// What a COLLATE clause asks of a comparison. The database's own collation is case
// insensitive; a _CS_ collation tells case apart; a _BIN or _BIN2 one compares code points.
// Trailing blanks never count, as in every collation of the server.
enum class Collation { CaseInsensitive, CaseSensitive, Binary };

// The collation a name stands for. Throws engine::EngineError "Invalid collation 'X'." (448)
// for a name that is none, and the not-supported error for one whose rules this engine does
// not have (accent-insensitive, other alphabets).
Collation CollationOf(const std::string& name);

// The name of the SQLite collation that compares as the collation does.
std::string SqliteCollation(Collation collation);

// Registers the case-sensitive and binary collations on a handle.
void RegisterCollations(sqlite3* db);

// The comparison of the case-sensitive collation: case folded first, then lower case
// before upper case; trailing blanks ignored. <0, 0, >0.
int CompareCaseSensitive(std::string_view a, std::string_view b);
int CompareBinary(std::string_view a, std::string_view b);

}  // namespace sqlstore::local::tsql
