#include "libs/sqlstore/local/tsql/catalog/Query.h"

#include <sqlite3.h>

#include <climits>

#include "libs/sqlstore/local/tsql/catalog/SqliteErrors.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::tsql {

namespace {

// The server layer's wrapper refuses so long a text in its own words.
const std::string& Checked(const std::string& sql) {
    if (sql.size() > INT_MAX) throw errors::StatementTooLong();
    return sql;
}

}  // namespace

Query::Query(server::SqliteFile& file, const std::string& sql, const std::vector<SqlValue>& binds)
    : m_statement(file, Checked(sql), ThrowSqliteError) {
    sqlite3_stmt* stmt = m_statement.handle();
    if (static_cast<std::size_t>(sqlite3_bind_parameter_count(stmt)) != binds.size()) throw errors::MarkersMismatch();
    for (std::size_t i = 0; i < binds.size(); ++i) BindSqlValue(stmt, static_cast<int>(i + 1), binds[i]);
}

bool Query::Step() {
    if (m_peeked) {
        m_peeked = false;
        return m_peekedRow;
    }
    m_stepped = true;
    return m_statement.step();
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
    return sqlite3_column_count(m_statement.handle());
}

std::string Query::ColumnName(int column) {
    Peek();
    const char* name = sqlite3_column_name(m_statement.handle(), column);
    return name ? name : "";
}

std::string Query::DeclaredType(int column) {
    Peek();
    const char* declared = sqlite3_column_decltype(m_statement.handle(), column);
    return declared ? declared : "";
}

SqlValue Query::Column(int column) const {
    return ReadSqliteColumn(m_statement.handle(), column);
}

void ExecSql(sqlite3* db, const std::string& sql) {
    server::RunSqliteScript(db, sql, ThrowSqliteError);
}

}  // namespace sqlstore::local::tsql
