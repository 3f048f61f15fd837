#pragma once

#include <optional>
#include <string>

#include "libs/sqlstore/PlainSelect.h"
#include "libs/sqlstore/RowSource.h"

namespace sqlstore {

// The rows of a plain single-table SELECT through a T-SQL keyset cursor: the set of rows
// is fixed when the cursor opens, each FETCH brings one row, and an update goes to the
// fetched row (WHERE CURRENT OF), so no updated row is ever fetched again.
class CursorRows : public RowSource {
public:
    // Declares, opens and fetches the first row; raises _com_error.
    CursorRows(engine::Connection& connection, std::string cursorName, PlainSelect query);
    ~CursorRows() override;
    CursorRows(const CursorRows&) = delete;
    CursorRows& operator=(const CursorRows&) = delete;

    const std::vector<std::string>& Columns() const override { return m_columns; }
    const std::vector<engine::Value>* Current() const override { return m_current ? &*m_current : nullptr; }
    void MoveNext() override;
    void SetField(std::size_t index, const engine::Value& value) override;

private:
    void Fetch();
    void Release() noexcept;

    engine::Connection& m_connection;
    std::string m_cursor;
    PlainSelect m_query;
    std::vector<std::string> m_columns;
    std::optional<std::vector<engine::Value>> m_current;
    bool m_declared = false;
    bool m_opened = false;
};

}  // namespace sqlstore
