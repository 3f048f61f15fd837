#pragma once

#include <optional>
#include <string>

#include "libs/sqlstore/local/tsql/types/DataType.h"

namespace sqlstore::local::tsql {

// The server's rules for types, from the types alone: precedence, the decimal shape of a
// result, conversions, the digits a type shows.

// A NULL literal's type while it can still take another's.
inline constexpr const char* kNullLiteralType = "$null";

DataType MakeType(std::string name, std::optional<long long> length = {}, std::optional<int> scale = {});
// Type names compare in lower case, whatever case a declaration wrote.
std::optional<DataType> LoweredType(std::optional<DataType> type);
// char, varchar, text and their national forms.
bool IsTextType(const DataType& type);
// decimal and numeric.
bool IsExactType(const DataType& type);
// The type of the higher precedence; with an arithmetic op, the decimal result of the two.
std::optional<DataType> HigherType(const std::optional<DataType>& a, const std::optional<DataType>& b, char op = 0);

// A NULL's type settled: int, as the server types a NULL alone.
std::optional<DataType> SettledType(std::optional<DataType> type);

// The type two unsettled types meet in (the branches of CASE, of a UNION): the higher one,
// a decimal wide enough for both; nullopt when either is unknown.
std::optional<DataType> CommonType(const std::optional<DataType>& a, const std::optional<DataType>& b);

// Whether a value of type from takes the form of type to only through a conversion, as when a
// branch of CASE, COALESCE, ISNULL or a UNION meets the type of the whole: another family (numbers
// apart, whose digits the result's type gives), another date type, or text cut to a shorter length.
bool ConvertsTo(const DataType& from, const DataType& to);

// The type of a op b (+ - * / % & | ^) on the server, from its operands' types.
std::optional<DataType> ArithmeticType(char op, const std::optional<DataType>& a, const std::optional<DataType>& b);
// What our arithmetic checks for a result of that type: 'i' for int (smallint and tinyint are
// computed as int), 'x' for decimal, money and float (whole numbers divide as fractions), 'n';
// for a decimal quotient (op '/'), kQuotientScale plus its scale.
inline constexpr char kQuotientScale = 'A';
// datetime and smalldatetime: + and - count in days (numbers, or dates as days since 1900-01-01).
inline constexpr char kDateTimeStep = 'd';
inline constexpr char kSmallDateTimeStep = 't';
char ArithmeticLetter(const std::optional<DataType>& type, char op = 0);

// A column's T-SQL type from the declaration SQLite keeps for it: "varchar(20)", "DECIMAL(10,2)", "INTEGER".
DataType TypeFromDeclaration(const std::string& declared);

// nchar, nvarchar, ntext and sysname.
bool IsNationalType(const DataType& type);
// datetime and smalldatetime: the types CAST writes in the default style "Dec 18 2026 10:03PM".
bool IsLegacyDateTimeType(const DataType& type);
// The digits after the point of an exact numeric or a date and time type (money 4, datetime2
// as declared, 7 without a precision, datetime 3, smalldatetime none); nullopt for any other type.
std::optional<int> FractionDigits(const DataType& type);

}  // namespace sqlstore::local::tsql
