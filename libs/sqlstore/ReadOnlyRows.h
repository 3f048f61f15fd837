#pragma once

#include "libs/sqlstore/RowSource.h"

namespace sqlstore {

// Every row of a query, taken when it opens: the connection is free for other
// statements while the recordset lives.
class ReadOnlyRows : public RowSource {
public:
    explicit ReadOnlyRows(engine::ResultSet rows) : m_rows(std::move(rows)) {}

    const std::vector<std::string>& Columns() const override { return m_rows.columns; }
    const std::vector<engine::Value>* Current() const override;
    void MoveNext() override;
    void SetField(std::size_t index, const engine::Value& value) override;

private:
    engine::ResultSet m_rows;
    std::size_t m_current = 0;
};

}  // namespace sqlstore
