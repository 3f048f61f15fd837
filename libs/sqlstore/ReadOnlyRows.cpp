#include "libs/sqlstore/ReadOnlyRows.h"

#include "libs/sqlstore/EngineCall.h"

namespace sqlstore {

const std::vector<engine::Value>* ReadOnlyRows::Current() const {
    return m_current < m_rows.rows.size() ? &m_rows.rows[m_current] : nullptr;
}

void ReadOnlyRows::MoveNext() {
    if (m_current < m_rows.rows.size()) ++m_current;
}

void ReadOnlyRows::SetField(std::size_t, const engine::Value&) {
    RaiseComError("The recordset is read-only: only a SELECT of plain columns from one table can be updated.");
}

}  // namespace sqlstore
