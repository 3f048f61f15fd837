#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "libs/sqlstore/local/tsql/types/DataType.h"

struct sqlite3_value;
struct sqlite3_stmt;
struct sqlite3_context;

namespace sqlstore::local::tsql {

// A value as the executor holds it: variables, parameters, fields read back from SQLite.
struct SqlValue {
    enum class Type { Null, Integer, Real, Text, Blob };  // Blob: the bytes in text
    Type type = Type::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string text;

    static SqlValue Null() { return {}; }
    static SqlValue Int(std::int64_t v) {
        SqlValue s;
        s.type = Type::Integer;
        s.integer = v;
        return s;
    }
    static SqlValue Float(double v) {
        SqlValue s;
        s.type = Type::Real;
        s.real = v;
        return s;
    }
    static SqlValue Text(std::string v) {
        SqlValue s;
        s.type = Type::Text;
        s.text = std::move(v);
        return s;
    }
    static SqlValue Bytes(std::string v) {
        SqlValue s;
        s.type = Type::Blob;
        s.text = std::move(v);
        return s;
    }
    static SqlValue FromOptional(const std::optional<std::string>& v) { return v ? Text(*v) : Null(); }

    bool isNull() const { return type == Type::Null; }
    // The value as text (numbers in decimal, bytes in upper-case hex as the server's drivers
    // give them), nullopt for NULL: what engine::Value carries.
    std::optional<std::string> ToText() const;
    // True for a non-zero number or a text that reads as one; false for NULL.
    bool IsTrue() const;
};

SqlValue ReadSqliteValue(sqlite3_value* value);
SqlValue ReadSqliteColumn(sqlite3_stmt* stmt, int column);
void BindSqlValue(sqlite3_stmt* stmt, int index, const SqlValue& value);
void ResultSqlValue(sqlite3_context* context, const SqlValue& value);

// T-SQL's type names: whether known, and the family a name belongs to.
enum class TypeFamily {
    Integer,
    Bit,
    Exact,
    Approximate,
    FixedText,
    VarText,
    LongText,
    DateTime,
    Guid,
    Binary,
    Unknown
};
TypeFamily FamilyOf(std::string_view typeName);
// Integers, bit, exact and approximate numbers.
inline bool IsNumericFamily(TypeFamily family) {
    return family == TypeFamily::Integer || family == TypeFamily::Bit || family == TypeFamily::Exact ||
           family == TypeFamily::Approximate;
}
// Throws engine::EngineError "Cannot find data type X." for an unknown name, and 131 for a
// length beyond the type's (column: the column it is declared for, named in that message).
void CheckDataType(const DataType& type, const std::string& column = {});

// CAST/CONVERT and assignment to a typed variable: T-SQL's conversion rules for the types
// this engine keeps. forVariable: a missing length means 1 (DECLARE) instead of 30 (CAST).
// dateFormat: the session's SET DATEFORMAT, for text read as a date.
// Throws engine::EngineError "Conversion failed when converting ..." on a bad value.
SqlValue ConvertValue(const SqlValue& value, const DataType& type, bool forVariable,
                      std::string_view dateFormat = "mdy");

// The text as T-SQL reads a number from it (blanks around it allowed); nullopt when not one.
std::optional<std::int64_t> ParseInteger(std::string_view text);
std::optional<double> ParseReal(std::string_view text);

// Bytes as hex digits (upper case, no 0x), and back (nullopt for a digit that is not one or
// an odd count).
std::string HexDigits(std::string_view bytes);
std::optional<std::string> BytesFromHex(std::string_view digits);

// Characters of UTF-8 text, and its first n characters: T-SQL's lengths count characters.
std::size_t CharacterCount(std::string_view text);
std::string FirstCharacters(std::string_view text, std::size_t count);

}  // namespace sqlstore::local::tsql
