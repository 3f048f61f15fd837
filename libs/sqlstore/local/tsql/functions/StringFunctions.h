#pragma once

struct sqlite3;

namespace sqlstore::local::tsql {

// QUOTENAME, CHAR, NCHAR, ASCII, UNICODE, STUFF, REPLICATE, CHARINDEX and REPLACE on a
// SQLite handle. Positions and lengths count characters of the UTF-8 text. CHARINDEX and
// REPLACE take a last argument 1 when a COLLATE clause makes them tell case apart.
void RegisterStringFunctions(sqlite3* db);

}  // namespace sqlstore::local::tsql
