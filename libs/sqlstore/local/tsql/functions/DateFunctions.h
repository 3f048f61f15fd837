#pragma once

#include <optional>
#include <string>

#include "libs/sqlstore/local/tsql/types/DataType.h"
#include "libs/sqlstore/local/tsql/types/SqlValue.h"

struct sqlite3;

namespace sqlstore::local::tsql {

class FunctionContext;

// DATEADD, DATEDIFF, DATEPART, DATENAME, YEAR, MONTH, DAY on a SQLite handle. The translator
// passes the datepart as its canonical name ("year", "dayofyear", ...).
void RegisterDateFunctions(sqlite3* db, FunctionContext* context);

// The canonical name of a datepart keyword or abbreviation ("yy" -> "year"), or nullopt.
std::optional<std::string> CanonicalDatePart(const std::string& word);

// The style a CAST or CONVERT without one asks for.
inline constexpr long long kDefaultStyle = -1;

// CONVERT of a date value to text with a style (0, 1, 3, 8, 12, 101, 102, 103, 104, 108, 112,
// 120, 121, 126, ...). nullopt: the value is not one of our stored dates, so the style does
// not apply. engine::EngineError for a style the server does not know.
std::optional<SqlValue> FormatDateStyle(const SqlValue& value, const DataType& type, long long style);

}  // namespace sqlstore::local::tsql
