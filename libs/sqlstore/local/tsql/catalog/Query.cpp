#include "libs/sqlstore/local/tsql/catalog/Query.h"

#include <sqlite3.h>

#include <climits>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/catalog/SqliteErrors.h"

namespace sqlstore::local::tsql {

namespace {

[[noreturn]] void Fail(sqlite3* db, const std::string& sql) {
    throw SqliteError(db, sql);
}

}  // namespace

Query::Query(server::SqliteFile& file, const std::string& sql, const std::vector<SqlValue>& binds)
    : m_db(file.handle()), m_cache(file.statements()) {
    if (sql.size() > INT_MAX) throw errors::StatementTooLong();
    if (m_cache.Acquire(sql, &m_stmt) != SQLITE_OK) Fail(m_db, sql);
    if (static_cast<std::size_t>(sqlite3_bind_parameter_count(m_stmt)) != binds.size()) {
        m_cache.Release(m_stmt);
        m_stmt = nullptr;
        throw errors::MarkersMismatch();
    }
    try {
        for (std::size_t i = 0; i < binds.size(); ++i) BindSqlValue(m_stmt, static_cast<int>(i + 1), binds[i]);
    } catch (...) {
        m_cache.Release(m_stmt);
        m_stmt = nullptr;
        throw;
    }
}

Query::~Query() {
    m_cache.Release(m_stmt);
}

bool Query::Step() {
    if (m_peeked) {
        m_peeked = false;
        return m_peekedRow;
    }
    const int rc = sqlite3_step(m_stmt);
    m_stepped = true;
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    const char* sql = sqlite3_sql(m_stmt);
    throw SqliteError(m_db, sql ? sql : "", sqlite3_extended_errcode(m_db), sqlite3_errmsg(m_db), m_stmt);
}

void Query::Run() {
    while (Step()) {
    }
}

void Query::Peek() {
    // A kept statement learns of a changed schema only when it runs: its columns are
    // read after the first step, so that they are the table's columns now.
    if (m_stepped) return;
    m_peekedRow = Step();
    m_peeked = true;
}

int Query::ColumnCount() {
    Peek();
    return sqlite3_column_count(m_stmt);
}

std::string Query::ColumnName(int column) {
    Peek();
    const char* name = sqlite3_column_name(m_stmt, column);
    return name ? name : "";
}

std::string Query::DeclaredType(int column) {
    Peek();
    const char* declared = sqlite3_column_decltype(m_stmt, column);
    return declared ? declared : "";
}

SqlValue Query::Column(int column) const {
    return ReadSqliteColumn(m_stmt, column);
}

void ExecSql(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        throw SqliteError(db, sql, sqlite3_extended_errcode(db), message);
    }
}

}  // namespace sqlstore::local::tsql
