#include "libs/sqlstore/local/tsql/Query.h"

#include <sqlite3.h>

#include <climits>

#include "libs/sqlstore/engine/Engine.h"

namespace sqlstore::local::tsql {

namespace {

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}

std::string AfterDot(const std::string& text)
{
    const auto dot = text.rfind('.');
    return dot == std::string::npos ? text : text.substr(dot + 1);
}

std::string BeforeDot(const std::string& text)
{
    const auto dot = text.find('.');
    return dot == std::string::npos ? text : text.substr(0, dot);
}

std::string Unquote(std::string text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

[[noreturn]] void Fail(sqlite3* db)
{
    throw engine::EngineError(TsqlMessage(sqlite3_errmsg(db)));
}

}  // namespace

std::string TsqlMessage(const std::string& message)
{
    if (StartsWith(message, "no such table: "))
        return "Invalid object name '" + AfterDot(message.substr(15)) + "'.";
    if (StartsWith(message, "no such column: "))
        return "Invalid column name '" + AfterDot(message.substr(16)) + "'.";
    if (StartsWith(message, "ambiguous column name: "))
        return "Ambiguous column name '" + AfterDot(message.substr(23)) + "'.";
    if (StartsWith(message, "UNIQUE constraint failed: "))
        return "Violation of UNIQUE KEY constraint. Cannot insert duplicate key in object 'dbo." +
               BeforeDot(message.substr(26)) + "'.";
    if (StartsWith(message, "NOT NULL constraint failed: ")) {
        const std::string column = message.substr(28);
        return "Cannot insert the value NULL into column '" + AfterDot(column) + "', table 'dbo." + BeforeDot(column) +
               "'; column does not allow nulls.";
    }
    if (StartsWith(message, "FOREIGN KEY constraint failed"))
        return "The statement conflicted with a FOREIGN KEY constraint.";
    if (StartsWith(message, "table ") && message.find(" already exists") != std::string::npos)
        return "There is already an object named '" + Unquote(message.substr(6, message.find(" already exists") - 6)) +
               "' in the database.";
    if (StartsWith(message, "duplicate column name: "))
        return "Column names in each table must be unique. Column name '" + message.substr(23) +
               "' is specified more than once.";
    if (StartsWith(message, "near \"")) {
        const auto end = message.find('"', 6);
        return "Incorrect syntax near '" + message.substr(6, end == std::string::npos ? std::string::npos : end - 6) +
               "'.";
    }
    if (message.find(" values for ") != std::string::npos && message.find(" columns") != std::string::npos)
        return "Column name or number of supplied values does not match table definition.";
    if (message == "integer overflow")
        return "Arithmetic overflow error converting expression to data type bigint.";
    return message;
}

Query::Query(server::SqliteFile& file, const std::string& sql, const std::vector<SqlValue>& binds)
    : m_db(file.handle()), m_cache(file.statements())
{
    if (sql.size() > INT_MAX)
        throw engine::EngineError("The statement is too long.");
    if (m_cache.Acquire(sql, &m_stmt) != SQLITE_OK)
        Fail(m_db);
    if (static_cast<std::size_t>(sqlite3_bind_parameter_count(m_stmt)) != binds.size()) {
        m_cache.Release(m_stmt);
        m_stmt = nullptr;
        throw engine::EngineError("Internal error: the statement's values do not match its markers.");
    }
    try {
        for (std::size_t i = 0; i < binds.size(); ++i)
            BindSqlValue(m_stmt, static_cast<int>(i + 1), binds[i]);
    } catch (...) {
        m_cache.Release(m_stmt);
        m_stmt = nullptr;
        throw;
    }
}

Query::~Query()
{
    m_cache.Release(m_stmt);
}

bool Query::Step()
{
    if (m_peeked) {
        m_peeked = false;
        return m_peekedRow;
    }
    const int rc = sqlite3_step(m_stmt);
    m_stepped = true;
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    Fail(m_db);
}

void Query::Run()
{
    while (Step()) {
    }
}

void Query::Peek()
{
    // A kept statement learns of a changed schema only when it runs: its columns are
    // read after the first step, so that they are the table's columns now.
    if (m_stepped)
        return;
    m_peekedRow = Step();
    m_peeked = true;
}

int Query::ColumnCount()
{
    Peek();
    return sqlite3_column_count(m_stmt);
}

std::string Query::ColumnName(int column)
{
    Peek();
    const char* name = sqlite3_column_name(m_stmt, column);
    return name ? name : "";
}

SqlValue Query::Column(int column) const
{
    return ReadSqliteColumn(m_stmt, column);
}

void ExecSql(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        throw engine::EngineError(TsqlMessage(message));
    }
}

}  // namespace sqlstore::local::tsql
