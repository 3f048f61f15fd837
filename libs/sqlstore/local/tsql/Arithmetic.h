#pragma once

#include "libs/sqlstore/local/tsql/SqlValue.h"

struct sqlite3;

namespace sqlstore::local::tsql {

// T-SQL's arithmetic on SQLite's values: a zero divisor and a result beyond its type are
// SQL Server's errors (8134, 8115), never NULL, a wider type or infinity.
//   tsql_sub/mul/div/mod(a, b), and tsql_int(x): x checked against int's range (the
//   translator wraps an expression whose operands make it an int).

// An operand of arithmetic: text is read as the number it spells.
SqlValue NumericOperand(const SqlValue& value);
// A floating-point result, refused when it left the range of float.
SqlValue CheckedReal(double value);

void RegisterArithmetic(sqlite3* db);

}  // namespace sqlstore::local::tsql
