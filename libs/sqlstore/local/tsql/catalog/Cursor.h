#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libs/sqlstore/local/tsql/types/SqlValue.h"

namespace sqlstore::local::tsql {

// A T-SQL cursor. Over one plain table it is a keyset: the rows' keys are fixed at OPEN
// and each FETCH reads the row's current values, so a row updated through the cursor is
// never fetched again. Over anything else it is a static copy of the rows taken at OPEN.
struct Cursor {
    std::string name;
    std::string selectText;  // parsed again at OPEN: a global cursor outlives its batch
    bool quotedIdentifier = true;
    bool readOnly = false;

    bool open = false;
    std::string table;  // the SQLite table of a keyset cursor; empty: static
    std::vector<std::int64_t> keys;
    std::string fetchSql;  // keyset: the row by its key (bound last)
    std::vector<SqlValue> fetchBinds;
    std::vector<std::string> columns;
    std::vector<std::vector<SqlValue>> rows;  // static
    long long position = -1;                  // index of the current row; -1 before the first
    bool onRow = false;                       // the last FETCH found a row
};

}  // namespace sqlstore::local::tsql
