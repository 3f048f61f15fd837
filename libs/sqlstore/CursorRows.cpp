#include "libs/sqlstore/CursorRows.h"

#include "libs/sqlstore/EngineCall.h"
#include "libs/sqlstore/TsqlText.h"

namespace sqlstore {

CursorRows::CursorRows(engine::Connection& connection, std::string cursorName, PlainSelect query)
    : m_connection(connection), m_cursor(std::move(cursorName)), m_query(std::move(query)), m_columns(m_query.columns) {
    try {
        RunBatch(m_connection, tsql::DeclareUpdateCursor(m_cursor, m_query.select));
        m_declared = true;
        RunBatch(m_connection, tsql::OpenCursor(m_cursor));
        m_opened = true;
        Fetch();
    } catch (...) {
        Release();
        throw;
    }
}

CursorRows::~CursorRows() {
    Release();
}

void CursorRows::Fetch() {
    engine::BatchResult result = RunBatch(m_connection, tsql::FetchNext(m_cursor));
    m_current.reset();
    if (result.resultSets.empty() || result.resultSets.front().rows.empty()) return;
    engine::ResultSet& rows = result.resultSets.front();
    if (!rows.columns.empty()) m_columns = std::move(rows.columns);
    m_current = std::move(rows.rows.front());
}

void CursorRows::MoveNext() {
    if (m_current) Fetch();
}

void CursorRows::SetField(std::size_t index, const engine::Value& value) {
    if (!m_current) RaiseComError("The recordset has no current row.");
    const engine::Value params[] = {value};
    RunBatch(m_connection, tsql::UpdateCurrentRow(m_cursor, m_query.table, m_query.columns.at(index)), params);
    (*m_current)[index] = value;
}

void CursorRows::Release() noexcept {
    try {
        if (m_opened) m_connection.execute(tsql::CloseCursor(m_cursor));
    } catch (...) {
        // Deallocating below ends the cursor all the same.
    }
    try {
        if (m_declared) m_connection.execute(tsql::DeallocateCursor(m_cursor));
    } catch (...) {
        // The cursor ends with the connection at the latest.
    }
    m_opened = false;
    m_declared = false;
}

}  // namespace sqlstore
