#pragma once

#include "libs/sqlstore/local/tsql/types/SqlValue.h"

struct sqlite3;

namespace sqlstore::local::tsql {

// T-SQL's arithmetic on SQLite's values: a zero divisor and a result beyond its type are
// SQL Server's errors (8134, 8115), never NULL, a wider type or infinity.
//   tsql_add/sub/mul/div/mod/xor(a, b), and tsql_int(x): x checked against int's range (the
//   translator wraps an expression whose operands make it an int).
//   A chain a + b - c ... evaluates left to right as the nested calls would, in flat SQL that
//   SQLite's parser holds however long it is: tsql_chain('+i-n', a, b, c) applies each step
//   of the program (operator, then 'i' for a result checked as an int, 'x' for a decimal,
//   money or float one whose whole numbers divide as fractions, or 'n') to the next
//   value; "x -> tsql_then(program, d, e)" goes on from the value x with the values taken
//   after x was computed (the translator starts such a part before a value that may fail, so
//   errors come in the order of the steps).

// An operand of arithmetic: text is read as the number it spells.
SqlValue NumericOperand(const SqlValue& value);
// A floating-point result, refused when it left the range of float.
SqlValue CheckedReal(double value);

void RegisterArithmetic(sqlite3* db);

}  // namespace sqlstore::local::tsql
