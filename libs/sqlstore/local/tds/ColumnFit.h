#pragma once

#include <cstdint>
#include <vector>

#include "libs/sqlstore/local/tds/TokenWriter.h"
#include "libs/sqlstore/local/tsql/types/SqlValue.h"

namespace sqlstore::local::tds {

// Fits a result set's wire types to its values before COLMETADATA goes out: the lengths the
// engine gives computed columns are estimates, so a text or binary column whose declared
// length is shorter than a value is widened (to a max type past 8000 bytes), and a column
// holding a value its type cannot carry is sent as nvarchar of the values' text.
void FitColumns(std::vector<Column>& columns, const std::vector<std::vector<tsql::SqlValue>>& rows,
                std::uint32_t tdsVersion);

}  // namespace sqlstore::local::tds
