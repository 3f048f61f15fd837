#pragma once

#include <string>
#include <vector>

#include "libs/sqlstore/local/tsql/SqlValue.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sqlstore::local::tsql {

// One translated statement on SQLite: prepared, its values bound in order, stepped.
// SQLite's errors come out as engine::EngineError in T-SQL's words.
class Query {
public:
    Query(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& binds = {});
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    bool Step();            // true while a row is available
    void Run();             // to the end, rows ignored
    int ColumnCount() const;
    std::string ColumnName(int column) const;
    SqlValue Column(int column) const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// SQLite's message for a failed call, in T-SQL's words where it has them.
std::string TsqlMessage(const std::string& sqliteMessage);
// Runs statements without results (our own DDL and bookkeeping).
void ExecSql(sqlite3* db, const std::string& sql);

}  // namespace sqlstore::local::tsql
