#include <memory>
#include <string>

#include "libs/sqlstore/CursorRows.h"
#include "libs/sqlstore/DatabaseImpl.h"
#include "libs/sqlstore/EngineCall.h"
#include "libs/sqlstore/FieldValue.h"
#include "libs/sqlstore/PlainSelect.h"
#include "libs/sqlstore/ReadOnlyRows.h"

namespace DB {

struct Recordset::Impl {
    std::unique_ptr<sqlstore::RowSource> rows;

    std::size_t ColumnIndex(long nIndex) const {
        if (nIndex < 0 || static_cast<std::size_t>(nIndex) >= rows->Columns().size())
            sqlstore::RaiseComError("Field index " + std::to_string(nIndex) + " is out of range: the recordset has " +
                                    std::to_string(rows->Columns().size()) + " fields.");
        return static_cast<std::size_t>(nIndex);
    }

    const sqlstore::engine::Value& Field(long nIndex) const {
        const std::size_t index = ColumnIndex(nIndex);
        const std::vector<sqlstore::engine::Value>* row = rows->Current();
        if (!row) sqlstore::RaiseComError("The recordset has no current row.");
        if (index >= row->size())
            sqlstore::RaiseComError("The current row lacks field " + std::to_string(nIndex) + ".");
        return (*row)[index];
    }
};

Recordset::Recordset(Database& database, const CString& strSQL) : m_pImpl(std::make_unique<Impl>()) {
    sqlstore::engine::Connection& connection = database.m_pImpl->Open();
    if (std::optional<sqlstore::PlainSelect> plain = sqlstore::ParsePlainSelect(strSQL.str())) {
        m_pImpl->rows =
            std::make_unique<sqlstore::CursorRows>(connection, database.m_pImpl->NewCursorName(), std::move(*plain));
        return;
    }
    sqlstore::engine::BatchResult result = sqlstore::RunBatch(connection, strSQL.str());
    m_pImpl->rows = std::make_unique<sqlstore::ReadOnlyRows>(
        result.resultSets.empty() ? sqlstore::engine::ResultSet{} : std::move(result.resultSets.front()));
}

Recordset::~Recordset() = default;

bool Recordset::IsEOF() const {
    return m_pImpl->rows->Current() == nullptr;
}

void Recordset::MoveNext() {
    m_pImpl->rows->MoveNext();
}

long Recordset::GetNumFields() const {
    return static_cast<long>(m_pImpl->rows->Columns().size());
}

CString Recordset::GetName(long nIndex) const {
    return CString(m_pImpl->rows->Columns()[m_pImpl->ColumnIndex(nIndex)]);
}

bool Recordset::IsNull(long nIndex) const {
    return !m_pImpl->Field(nIndex).has_value();
}

long Recordset::GetFieldAsLong(long nIndex) const {
    return sqlstore::FieldAsLong(m_pImpl->Field(nIndex));
}

CString Recordset::GetFieldAsString(long nIndex) const {
    return sqlstore::FieldAsString(m_pImpl->Field(nIndex));
}

void Recordset::SetFieldAsLong(long nIndex, long nValue) {
    m_pImpl->rows->SetField(m_pImpl->ColumnIndex(nIndex), std::to_string(nValue));
}

void Recordset::SetFieldAsString(long nIndex, const CString& strValue) {
    m_pImpl->rows->SetField(m_pImpl->ColumnIndex(nIndex), strValue.str());
}

}  // namespace DB
