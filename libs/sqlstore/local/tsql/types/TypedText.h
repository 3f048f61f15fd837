#pragma once

#include <optional>
#include <string>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/types/DataType.h"
#include "libs/sqlstore/local/tsql/types/SqlValue.h"

namespace sqlstore::local::tsql {

// A number as an exact numeric's text, with as many digits after the point as the scale
// says, rounded half away from zero from the number's shortest form: "1.50", "-0.05", "2".
std::string ExactText(const SqlValue& number, int scale);

// Exact numbers are held as doubles: beyond this many significant digits they would not
// come back as they were given.
inline constexpr int kExactDigits = 15;
// The significant digits of a decimal text: "-0.0120" has 2.
int SignificantDigits(const std::string& text);

// A quotient as the server's decimal division gives it, cut (not rounded) at the scale; the
// double's digits past the fifteenth are noise and rounded away first.
SqlValue TruncatedToScale(double quotient, int scale);

// A date and time text ('... hh:mm:ss.fff') with that many digits after the seconds' point.
std::string FractionText(const std::string& dateTime, int digits);

// The value as text with its type's digits after the point (decimal's scale, money's four,
// datetime2's precision); nullopt when the type asks for nothing of the kind.
std::optional<std::string> DigitsText(const SqlValue& value, const DataType& type, int digits);

// The value of the source type as CAST makes it text: decimal's scale, money's two places
// (four with style 2), datetime2's and time's precision, a float's six significant digits
// (styles 1 and 2: 8 and 16, scientific); nullopt when the source type asks
// for nothing of the kind (datetime and smalldatetime have styles of their own).
std::optional<std::string> CastText(const SqlValue& value, const DataType& source, std::int64_t style = 0);

}  // namespace sqlstore::local::tsql
