#pragma once

#include <string>
#include <string_view>

#include "libs/sqlstore/local/tsql/SqlValue.h"

namespace sqlstore::local::tsql {

// A value converted to one of T-SQL's date and time types (datetime, smalldatetime,
// datetime2, date, time), as normalised text that sorts and compares as the date does:
// 'YYYY-MM-DD hh:mm:ss.fff', 'YYYY-MM-DD' for date, 'hh:mm:ss.fff' for time.
// dateFormat is the session's SET DATEFORMAT order ("mdy", "dmy", "ymd", ...); it decides
// how numeric dates are read, except for the ISO forms 'YYYYMMDD' and 'YYYY-MM-DDThh:mm:ss'.
// Throws engine::EngineError with T-SQL's message for a text that is no date or is out of range.
SqlValue ConvertToDateTime(const SqlValue& value, std::string_view typeName, std::string_view dateFormat);

}  // namespace sqlstore::local::tsql
