#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "libs/sqlstore/engine/Engine.h"

// The rows behind a DB::Recordset: read whole (ReadOnlyRows) or walked through a
// keyset cursor (CursorRows).
namespace sqlstore {

class RowSource {
public:
    virtual ~RowSource() = default;

    virtual const std::vector<std::string>& Columns() const = 0;
    // The current row; null at the end.
    virtual const std::vector<engine::Value>* Current() const = 0;
    virtual void MoveNext() = 0;
    // Writes the current row's column in the table; raises _com_error.
    virtual void SetField(std::size_t index, const engine::Value& value) = 0;
};

}  // namespace sqlstore
