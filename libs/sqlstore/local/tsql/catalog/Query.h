#pragma once

#include <string>
#include <vector>

#include "libs/sqlstore/local/server/SqliteFile.h"
#include "libs/sqlstore/local/tsql/types/SqlValue.h"

struct sqlite3;

namespace sqlstore::local::tsql {

// One translated statement on SQLite: a server::SqliteStatement (prepared, or taken from the
// file's statement cache) whose values are bound in order and whose failures come out as
// engine::EngineError in T-SQL's words.
class Query {
public:
    Query(server::SqliteFile& file, const std::string& sql, const std::vector<SqlValue>& binds = {});
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    bool Step();        // true while a row is available
    void Run();         // to the end, rows ignored
    int ColumnCount();  // these run the statement's first step when it has not run yet
    std::string ColumnName(int column);
    // The type the column is declared with when it is a plain column of a table, else empty.
    std::string DeclaredType(int column);
    SqlValue Column(int column) const;

private:
    server::SqliteStatement m_statement;
    bool m_stepped = false;
    bool m_peeked = false;  // the first step's outcome waits for the next Step()
    bool m_peekedRow = false;

    void Peek();
};

// Runs statements without results (our own DDL and bookkeeping), each through a
// server::SqliteStatement, failing in T-SQL's words.
void ExecSql(sqlite3* db, const std::string& sql);

}  // namespace sqlstore::local::tsql
