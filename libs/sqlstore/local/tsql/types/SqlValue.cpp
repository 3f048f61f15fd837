/*
 * Moves values between SQLite and the executor's SqlValue and converts them by T-SQL's rules.
 * ReadSqliteValue and ReadSqliteColumn copy a value in, BindSqlValue and ResultSqlValue hand one
 * back, and each keeps the storage class as it is. ConvertValue does the typed work: it has
 * CheckDataType refuse a bad type, sends binary values to their own converter, then picks a branch
 * by the family FamilyOf gives. The number branches read text through ParseInteger and ParseReal,
 * and the text branch counts UTF-8 characters, not bytes. Failures that have a T-SQL message are
 * thrown as errors, while the parsing helpers report theirs as nullopt.
 */
#include "libs/sqlstore/local/tsql/types/SqlValue.h"

#include <sqlite3.h>

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "libs/apputil/CaseInsensitive.h"
#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"
#include "libs/sqlstore/local/tsql/types/TypedText.h"
#include "libs/sqlstore/local/tsql/types/BinaryValues.h"
#include "libs/sqlstore/local/tsql/types/DateTime.h"

#include "platform/afx/NoCase.h"

namespace sqlstore::local::tsql {

namespace {

// Whole numbers below 1e15 print without point or exponent, so 3.0 gives "3"; the rest get 15
// significant digits, which hides binary noise: 0.1 + 0.2 gives "0.3". From 1e15 on an exponent
// can appear, as in "1e+15".
std::string FormatReal(double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
        return buffer;
    }
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

// In UTF-8 every byte after a character's first has the bits 10xxxxxx; counting the other bytes
// counts characters.
bool IsContinuation(char ch) {
    return (static_cast<unsigned char>(ch) & 0xC0) == 0x80;
}

// The result is a view into the caller's text and lives no longer than it. The casts matter
// because isspace is undefined for a negative char, which UTF-8 bytes can be.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

[[noreturn]] void ConversionFailed(const SqlValue& value, const DataType& type) {
    const std::string source = value.type == SqlValue::Type::Text ? "varchar" : "numeric";
    throw errors::ConversionFailed(source, value.ToText().value_or(""), type.name);
}

// bigint matches none of the names and keeps the full 64-bit range. The bounds are inclusive: 255
// passes for tinyint, 256 and -1 throw.
std::int64_t CheckRange(std::int64_t v, const DataType& type) {
    std::int64_t low = std::numeric_limits<std::int64_t>::min(), high = std::numeric_limits<std::int64_t>::max();
    if (type.name == "int") {
        low = std::numeric_limits<std::int32_t>::min();
        high = std::numeric_limits<std::int32_t>::max();
    } else if (type.name == "smallint") {
        low = -32768;
        high = 32767;
    } else if (type.name == "tinyint") {
        low = 0;
        high = 255;
    }
    if (v < low || v > high) throw errors::ConversionOverflow(type.name);
    return v;
}

}  // namespace

std::optional<std::string> SqlValue::ToText() const {
    switch (type) {
        case Type::Null:
            return std::nullopt;
        case Type::Integer:
            return std::to_string(integer);
        case Type::Real:
            return FormatReal(real);
        case Type::Text:
            return text;
        case Type::Blob:
            // The bytes are shown as bare hex digits, so a blob of the two bytes 0x0A 0xFF reads
            // "0AFF".
            return HexDigits(text);
    }
    return std::nullopt;
}

bool SqlValue::IsTrue() const {
    switch (type) {
        case Type::Null:
            return false;
        case Type::Integer:
            return integer != 0;
        case Type::Real:
            return real != 0;
        case Type::Text:
            // Parsed as a number, not compared as text: "0.0" is false, " 2 " is true, and a word
            // such as "true" is false because it does not parse.
            if (auto number = ParseReal(text)) return *number != 0;
            return false;
        case Type::Blob:
            return false;
    }
    return false;
}

std::string HexDigits(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    // The bytes are taken as unsigned so that the shift yields 0 to 15; a negative char would
    // index before the digit table.
    for (unsigned char ch : bytes) {
        text += kDigits[ch >> 4];
        text += kDigits[ch & 0x0F];
    }
    return text;
}

// Both cases of digit are accepted and one bad digit rejects the whole text. Empty input is valid
// and gives an empty string, which callers must tell apart from nullopt.
std::optional<std::string> BytesFromHex(std::string_view digits) {
    // The loop reads digits in pairs, so this check also keeps digits[i + 1] inside the text.
    if (digits.size() % 2) return std::nullopt;
    const auto value = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    std::string bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = value(digits[i]), low = value(digits[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// A character of several bytes counts once: "é" is two bytes and one character. The text is not
// checked for being well-formed UTF-8.
std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (char ch : text) count += IsContinuation(ch) ? 0 : 1;
    return count;
}

std::string FirstCharacters(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t seen = 0; i < text.size(); ++i) {
        // The cut falls on the first byte of the character after the last one wanted, so a
        // character is never split. For "aéb" and 2, 'a' and 'é' raise seen to 2, the second byte
        // of 'é' is passed over, and 'b' at offset 3 stops the loop. Text with no more than count
        // characters is returned whole.
        if (!IsContinuation(text[i]) && seen++ == count) break;
    }
    return std::string(text.substr(0, i));
}

// from_chars accepts neither leading blanks nor a plus sign, so both are removed first.
std::optional<std::int64_t> ParseInteger(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end must be reached, so "12abc" and "1.5" are refused. A number beyond 64 bits is
    // nullopt too, not a clamped value, which lets ToExact try it as a real next.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Works as ParseInteger does but also takes fractions and exponents: "1e3" is 1000.
std::optional<double> ParseReal(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", which are no T-SQL numbers; the isfinite test turns
    // them away.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The type is asked for first, because SQLite's accessors may convert the value and leave its
// reported type undefined. The bytes are copied into the SqlValue, since SQLite owns the buffers
// behind the pointers.
SqlValue ReadSqliteValue(sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
        case SQLITE_NULL:
            return SqlValue::Null();
        case SQLITE_INTEGER:
            return SqlValue::Int(sqlite3_value_int64(value));
        case SQLITE_FLOAT:
            return SqlValue::Float(sqlite3_value_double(value));
        case SQLITE_BLOB: {
            // SQLite returns a null pointer for a blob of length zero, hence the "" fallback: a
            // std::string must not be built from null. The pointer is fetched before the byte
            // count, the order SQLite asks for.
            const auto* bytes = static_cast<const char*>(sqlite3_value_blob(value));
            return SqlValue::Bytes(
                std::string(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_value_bytes(value))));
        }
        default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            return SqlValue::Text(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(value))));
        }
    }
}

// The statement must be on a row. The copies made here outlast the next step or reset, which would
// invalidate SQLite's own pointers.
SqlValue ReadSqliteColumn(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_NULL:
            return SqlValue::Null();
        case SQLITE_INTEGER:
            return SqlValue::Int(sqlite3_column_int64(stmt, column));
        case SQLITE_FLOAT:
            return SqlValue::Float(sqlite3_column_double(stmt, column));
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
            return SqlValue::Bytes(
                std::string(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))));
        }
        default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            return SqlValue::Text(
                std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))));
        }
    }
}

// Parameter indexes start at 1, as SQLite counts them. SQLITE_TRANSIENT makes SQLite copy text and
// bytes at once, so value may be destroyed before the statement is stepped.
void BindSqlValue(sqlite3_stmt* stmt, int index, const SqlValue& value) {
    int rc = SQLITE_OK;
    switch (value.type) {
        case SqlValue::Type::Null:
            rc = sqlite3_bind_null(stmt, index);
            break;
        case SqlValue::Type::Integer:
            rc = sqlite3_bind_int64(stmt, index, value.integer);
            break;
        case SqlValue::Type::Real:
            rc = sqlite3_bind_double(stmt, index, value.real);
            break;
        case SqlValue::Type::Text:
            rc = sqlite3_bind_text64(stmt, index, value.text.data(), value.text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        case SqlValue::Type::Blob:
            // An empty std::string still has a non-null data pointer, so an empty blob is bound as
            // an empty blob; a null pointer would bind NULL.
            rc = sqlite3_bind_blob64(stmt, index, value.text.data(), value.text.size(), SQLITE_TRANSIENT);
            break;
    }
    // Each branch only sets rc, so this one test covers them all. The message comes from the code
    // alone and needs no connection.
    if (rc != SQLITE_OK) throw errors::BindFailed(sqlite3_errstr(rc));
}

// Mirrors BindSqlValue for the result of an SQL function. These calls return no code, so there is
// nothing to test; the copy is needed because value may be gone when SQLite reads the result.
void ResultSqlValue(sqlite3_context* context, const SqlValue& value) {
    switch (value.type) {
        case SqlValue::Type::Null:
            sqlite3_result_null(context);
            break;
        case SqlValue::Type::Integer:
            sqlite3_result_int64(context, value.integer);
            break;
        case SqlValue::Type::Real:
            sqlite3_result_double(context, value.real);
            break;
        case SqlValue::Type::Text:
            sqlite3_result_text64(context, value.text.data(), value.text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        case SqlValue::Type::Blob:
            sqlite3_result_blob64(context, value.text.data(), value.text.size(), SQLITE_TRANSIENT);
            break;
    }
}

// A name has to be listed here to be usable at all, because CheckDataType refuses the Unknown
// family. The family then picks the branch of ConvertValue: xml and sql_variant sit under LongText
// and so are kept as plain text. This list is separate from the one SystemTypes returns, and a new
// type needs adding to both.
TypeFamily FamilyOf(std::string_view name) {
    struct Entry {
        const char* name;
        TypeFamily family;
    };
    static constexpr std::array kTypes = {
        Entry{"bigint", TypeFamily::Integer},
        Entry{"int", TypeFamily::Integer},
        Entry{"smallint", TypeFamily::Integer},
        Entry{"tinyint", TypeFamily::Integer},
        Entry{"bit", TypeFamily::Bit},
        Entry{"decimal", TypeFamily::Exact},
        Entry{"numeric", TypeFamily::Exact},
        Entry{"money", TypeFamily::Exact},
        Entry{"smallmoney", TypeFamily::Exact},
        Entry{"float", TypeFamily::Approximate},
        Entry{"real", TypeFamily::Approximate},
        Entry{"char", TypeFamily::FixedText},
        Entry{"nchar", TypeFamily::FixedText},
        Entry{"varchar", TypeFamily::VarText},
        Entry{"nvarchar", TypeFamily::VarText},
        Entry{"sysname", TypeFamily::VarText},
        Entry{"text", TypeFamily::LongText},
        Entry{"ntext", TypeFamily::LongText},
        Entry{"xml", TypeFamily::LongText},
        Entry{"sql_variant", TypeFamily::LongText},
        Entry{"datetime", TypeFamily::DateTime},
        Entry{"datetime2", TypeFamily::DateTime},
        Entry{"smalldatetime", TypeFamily::DateTime},
        Entry{"date", TypeFamily::DateTime},
        Entry{"time", TypeFamily::DateTime},
        Entry{"datetimeoffset", TypeFamily::DateTime},
        Entry{"uniqueidentifier", TypeFamily::Guid},
        Entry{"binary", TypeFamily::Binary},
        Entry{"varbinary", TypeFamily::Binary},
        Entry{"image", TypeFamily::Binary},
        Entry{"timestamp", TypeFamily::Binary},
        Entry{"rowversion", TypeFamily::Binary},
    };
    const std::string lower = dbu::AsciiLower(name);
    for (const Entry& entry : kTypes) {
        if (lower == entry.name) return entry.family;
    }
    return TypeFamily::Unknown;
}

void CheckDataType(const DataType& type, const std::string& column) {
    if (FamilyOf(type.name) == TypeFamily::Unknown) throw errors::DataTypeNotFound(type.name);
    const std::string name = dbu::AsciiLower(type.name);
    const bool national = name == "nchar" || name == "nvarchar";
    const bool sized = national || name == "char" || name == "varchar" || name == "binary" || name == "varbinary";
    // National characters take two bytes each, so the same 8000 bytes hold 4000 of them:
    // nvarchar(4001) is refused while varchar(8000) passes.
    const long long limit = national ? 4000 : 8000;
    // The message names the column when one is given and otherwise the type itself.
    if (sized && type.length && *type.length > limit)
        throw errors::SizeTooLarge(std::to_string(*type.length), column.empty() ? "type" : "column",
                                   column.empty() ? name : column, std::to_string(limit));
    if (type.isMax()) {
        const TypeFamily family = FamilyOf(type.name);
        // Only varchar, nvarchar and varbinary may be declared max. sysname belongs to the same
        // family as the first two and has to be excluded by name.
        if (!(family == TypeFamily::VarText && type.name != "sysname") && type.name != "varbinary")
            throw errors::SizeTooLarge("max", "type", type.name, "8000");
    }
}

namespace {

// decimal(p, s), numeric, money and smallmoney: rounded to the scale, refused beyond the precision.
SqlValue ToExact(const SqlValue& value, const DataType& type) {
    const std::string name = dbu::AsciiLower(type.name);
    const bool money = name == "money" || name == "smallmoney";
    // For decimal and numeric the declared length holds the precision, with (18, 0) as the
    // default. The money types ignore both fields and use fixed figures: (19, 4) and (10, 4).
    const long long precision = money ? (name == "money" ? 19 : 10) : type.length.value_or(18);
    const long long scale = money ? 4 : type.scale.value_or(0);
    const char* source = value.type == SqlValue::Type::Integer ? "int"
                         : value.type == SqlValue::Type::Real  ? "numeric"
                                                               : "varchar";
    SqlValue number = value;
    if (value.type == SqlValue::Type::Text) {
        // Integers are tried first so that whole numbers keep all their 64 bits; as a double they
        // would be exact only up to 2^53.
        if (auto integer = ParseInteger(value.text))
            number = SqlValue::Int(*integer);
        else if (auto real = ParseReal(value.text))
            number = SqlValue::Float(*real);
        else if (money && Trim(value.text).empty())
            number = SqlValue::Int(0);  // blanks are 0 as money, an error as a decimal
        else
            throw errors::TextToNumericFailed(money ? name : "numeric");
    }
    // The digits left of the point are precision minus scale, so decimal(5, 2) has a limit of
    // 1000: 999.99 fits and 1000 overflows.
    const double limit = std::pow(10.0, static_cast<double>(precision - scale));
    const auto overflow = [&] { throw errors::ArithmeticOverflowFrom(source, money ? name : std::string("numeric")); };
    // A whole number needs no rounding, so only its size is tested and it stays an Integer
    // whatever the scale.
    if (number.type == SqlValue::Type::Integer) {
        if (static_cast<double>(number.integer < 0 ? -number.integer : number.integer) >= limit) overflow();
        return number;
    }
    // A coarse test that keeps infinities, NaN and values far too large from being formatted. It
    // leaves a margin of one digit, as the exact test can only be made after rounding.
    if (!std::isfinite(number.real) || std::fabs(number.real) >= limit * 10) overflow();
    // rounded in decimal digits, as the server rounds (1.005 is 1.01 at two places)
    const std::string digits = ExactText(number, static_cast<int>(scale));
    const double rounded = ParseReal(digits).value_or(0);
    // Rounding can carry a value over the limit: 999.996 passes the first test for decimal(5, 2),
    // becomes 1000.00 and overflows here.
    if (std::fabs(rounded) >= limit) overflow();
    // The result is handed back as a double, so a value with more digits than kExactDigits is
    // refused instead of being silently altered.
    if (SignificantDigits(digits) > kExactDigits)
        throw errors::NotSupported("An exact numeric value of more than " + std::to_string(kExactDigits) +
                                   " significant digits");
    // With no decimals the result is an Integer, so 7.6 as decimal(18, 0) comes back as the
    // integer 8, not as a Real.
    if (scale == 0) return SqlValue::Int(static_cast<std::int64_t>(rounded));
    return SqlValue::Float(rounded);
}

}  // namespace

SqlValue ConvertValue(const SqlValue& value, const DataType& type, bool forVariable, std::string_view dateFormat) {
    // Comes before the NULL test, so a bad type is reported even when the value is NULL.
    CheckDataType(type);
    if (value.isNull()) return value;
    // Blobs leave here because they keep raw bytes in the same field as text. The branches below
    // can therefore take value.text to be characters once integers and reals are handled.
    if (value.type == SqlValue::Type::Blob) return ConvertFromBinary(value, type, forVariable, dateFormat);
    switch (FamilyOf(type.name)) {
        case TypeFamily::Integer:
        case TypeFamily::Bit: {
            std::int64_t result = 0;
            if (value.type == SqlValue::Type::Integer) {
                result = value.integer;
            } else if (value.type == SqlValue::Type::Real) {
                // [-2^63, 2^63): every double there converts to int64 exactly; anything else overflows.
                if (!(value.real >= -9223372036854775808.0 && value.real < 9223372036854775808.0))
                    throw errors::ConversionOverflow(type.name);
                // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2. NaN
                // fails the comparisons above and has already been refused.
                result = static_cast<std::int64_t>(value.real);
            } else if (auto integer = ParseInteger(value.text)) {
                result = *integer;
            } else if (FamilyOf(type.name) == TypeFamily::Bit && apputil::EqualsNoCase(Trim(value.text), "true")) {
                result = 1;
            } else if (FamilyOf(type.name) == TypeFamily::Bit && apputil::EqualsNoCase(Trim(value.text), "false")) {
                result = 0;
            } else if (Trim(value.text).empty()) {
                result = 0;  // '' converts to 0, as in T-SQL
            } else {
                // "1.5" ends here as well when the target is int, since text must be a whole
                // number; only a value that is already Real may lose its fraction.
                ConversionFailed(value, type);
            }
            // Any non-zero number becomes 1, so bit has no range to exceed: 5 gives 1. The other
            // integer types are held to their own range.
            if (FamilyOf(type.name) == TypeFamily::Bit) return SqlValue::Int(result != 0 ? 1 : 0);
            return SqlValue::Int(CheckRange(result, type));
        }
        case TypeFamily::Exact:
            return ToExact(value, type);
        case TypeFamily::Approximate: {
            if (value.type == SqlValue::Type::Integer || value.type == SqlValue::Type::Real) {
                if (FamilyOf(type.name) == TypeFamily::Exact && type.scale && *type.scale == 0)
                    return SqlValue::Int(value.type == SqlValue::Type::Integer
                                             ? value.integer
                                             : static_cast<std::int64_t>(std::llround(value.real)));
                return value.type == SqlValue::Type::Integer && FamilyOf(type.name) == TypeFamily::Exact
                           ? value
                           : SqlValue::Float(value.type == SqlValue::Type::Integer ? static_cast<double>(value.integer)
                                                                                   : value.real);
            }
            if (auto integer = ParseInteger(value.text); integer && FamilyOf(type.name) == TypeFamily::Exact)
                return SqlValue::Int(*integer);
            // float and real both give a Real held in double precision. Blank text does not parse
            // as a number, so it falls through to the line below.
            if (auto real = ParseReal(value.text)) return SqlValue::Float(*real);
            if (Trim(value.text).empty()) return SqlValue::Float(0);  // '' converts to 0, as in T-SQL
            throw errors::DataTypeConversionError("varchar", type.name == "decimal" ? "numeric" : type.name);
        }
        case TypeFamily::FixedText:
        case TypeFamily::VarText: {
            // NULL has returned above, and ToText has a value for every other type, so the
            // dereference holds.
            std::string text = *value.ToText();
            // Without a declared length sysname takes 128, a variable 1 and a cast 30, so casting
            // 40 characters to plain varchar keeps the first 30. Max becomes -1, which switches
            // off both the cutting and the padding below.
            long long length = type.length ? *type.length : (type.name == "sysname" ? 128 : (forVariable ? 1 : 30));
            if (type.isMax()) length = -1;
            if (length >= 0 && CharacterCount(text) > static_cast<std::size_t>(length)) {
                // an integer too long for char or varchar is '*'; for nchar and nvarchar, and any other
                // number, an overflow
                const bool national = dbu::AsciiLower(type.name).front() == 'n';
                // For a length of 3, the integer 12345 becomes "*" as varchar and throws as
                // nvarchar, the real 1.25 throws for either, and the text 'abcdef' is cut to
                // 'abc'.
                if (value.type == SqlValue::Type::Integer && !national)
                    text = "*";
                else if (value.type != SqlValue::Type::Text)
                    throw errors::ArithmeticOverflowFrom(
                        value.type == SqlValue::Type::Integer ? "expression" : "numeric", dbu::AsciiLower(type.name));
                else
                    text = FirstCharacters(text, static_cast<std::size_t>(length));
            }
            // Padding goes by characters, not bytes: 'é' in char(3) gets two blanks and is then
            // four bytes long. The "*" of an integer that did not fit is padded as well.
            if (FamilyOf(type.name) == TypeFamily::FixedText && length >= 0)
                text.append(static_cast<std::size_t>(length) - CharacterCount(text), ' ');
            return SqlValue::Text(std::move(text));
        }
        case TypeFamily::Guid: {
            // Blanks around the text are dropped, then exactly 36 characters are required, so the
            // form in braces, with its 38, is refused.
            std::string text = std::string(Trim(*value.ToText()));
            bool ok = text.size() == 36;
            for (std::size_t i = 0; ok && i < text.size(); ++i) {
                // The dashes split the digits into groups of 8, 4, 4, 4 and 12; everywhere else a
                // hex digit is needed.
                const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
                ok = dash ? text[i] == '-' : std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
            }
            if (!ok) throw errors::UniqueidentifierConversionFailed();
            // the server keeps the 16 bytes and shows their hex digits in upper case
            return SqlValue::Text(dbu::AsciiUpper(text));
        }
        case TypeFamily::DateTime:
            // The declared length is the number of fractional digits here: datetime2(3) passes 3,
            // and a missing one passes 7. datetimeoffset is not parsed as a date and goes on to
            // the plain text handling at the end.
            if (!apputil::EqualsNoCase(type.name, "datetimeoffset"))
                return ConvertToDateTime(value, type.name, dateFormat, static_cast<int>(type.length.value_or(7)));
            break;
        case TypeFamily::Binary:
            return ConvertToBinary(value, type, forVariable);
        case TypeFamily::LongText:
        case TypeFamily::Unknown:
            break;
    }
    // Reached for the long text types and datetimeoffset. Text passes through unchanged and
    // numbers turn into their text, so the integer 5 as sql_variant becomes "5". An unknown type
    // cannot get this far, as CheckDataType has thrown.
    if (value.type == SqlValue::Type::Text) return value;
    return SqlValue::Text(*value.ToText());
}

}  // namespace sqlstore::local::tsql
