#include <string>
#include <vector>

#include "libs/rowreader/ConnectionImpl.h"
#include "libs/sqlstore/EngineCall.h"
#include "libs/sqlstore/FieldValue.h"

namespace rowreader {

struct CBufferedRowList::Rows {
    sqlstore::engine::ResultSet result;
};

CBufferedRowList::CBufferedRowList(CConnection* pConnection, const CString& strSQL)
    : m_pRows(std::make_unique<Rows>()) {
    if (!pConnection || !pConnection->m_pImpl->connection)
        sqlstore::RaiseComError("The row list has no connection to run its query on.");
    sqlstore::engine::BatchResult result = sqlstore::RunBatch(*pConnection->m_pImpl->connection, strSQL.str());
    if (!result.resultSets.empty()) m_pRows->result = std::move(result.resultSets.front());
}

CBufferedRowList::~CBufferedRowList() = default;

bool CBufferedRowList::MoveFirst() {
    m_nCurrent = 0;
    return !m_pRows->result.rows.empty();
}

namespace {

const sqlstore::engine::Value& FieldOf(const sqlstore::engine::ResultSet& result, std::size_t row, long nIndex) {
    if (row >= result.rows.size()) sqlstore::RaiseComError("The row list has no current row.");
    const std::vector<sqlstore::engine::Value>& values = result.rows[row];
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) >= values.size())
        sqlstore::RaiseComError("Field index " + std::to_string(nIndex) + " is out of range: the row list has " +
                                std::to_string(values.size()) + " fields.");
    return values[static_cast<std::size_t>(nIndex)];
}

}  // namespace

long CBufferedRowList::GetFieldAsLong(long nIndex) const {
    return sqlstore::FieldAsLong(FieldOf(m_pRows->result, m_nCurrent, nIndex));
}

CString CBufferedRowList::GetFieldAsString(long nIndex) const {
    return sqlstore::FieldAsString(FieldOf(m_pRows->result, m_nCurrent, nIndex));
}

}  // namespace rowreader
