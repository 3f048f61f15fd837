/*
 * Converts values to and from T-SQL's binary types. ConvertToBinary turns the value into bytes,
 * and Fit then cuts or pads them to the target type. ConvertFromBinary goes the other way: it
 * builds integers from the trailing bytes and hands text to ConvertValue as the same characters.
 * ConvertBinaryStyle handles the hexadecimal styles and sends decoded bytes through
 * ConvertToBinary, so the same length rules hold there. Conversions that have no rule here end in
 * an exception rather than a NULL.
 */
#include "libs/sqlstore/local/tsql/types/BinaryValues.h"

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"

namespace sqlstore::local::tsql {

namespace {

// The length in bytes, with -1 for no limit. image and (max) types are tested first because they
// have no fixed size to cut or pad to.
long long BinaryLength(const DataType& type, bool forVariable) {
    if (type.name == "image" || type.isMax()) return -1;
    if (type.name == "timestamp" || type.name == "rowversion") return 8;
    return type.length ? *type.length : (forVariable ? 1 : 30);
}

// Bytes cut or padded to the type: binary(n) is padded with zeros, numbers on the left.
SqlValue Fit(std::string bytes, const DataType& type, bool forVariable, bool fromNumber) {
    const long long length = BinaryLength(type, forVariable);
    if (length >= 0) {
        const auto limit = static_cast<std::size_t>(length);
        // Text and bytes keep their beginning, numbers their low-order end: the int 258 is 00 00
        // 01 02, so binary(2) holds 01 02, while the text 'abcd' in binary(2) keeps 'ab'.
        if (bytes.size() > limit) bytes = fromNumber ? bytes.substr(bytes.size() - limit) : bytes.substr(0, limit);
        // Only binary is padded; varbinary keeps a shorter value as it is.
        if (type.name == "binary" && bytes.size() < limit)
            bytes = fromNumber ? std::string(limit - bytes.size(), '\0') + bytes
                               : bytes + std::string(limit - bytes.size(), '\0');
    }
    return SqlValue::Bytes(std::move(bytes));
}

// The bytes ConvertFromBinary reads for an integer type. Names not listed, bigint among them, get
// 8.
int IntegerBytes(const std::string& name) {
    if (name == "tinyint" || name == "bit") return 1;
    if (name == "smallint") return 2;
    if (name == "int") return 4;
    return 8;
}

[[noreturn]] void Unconvertible(const DataType& from, const DataType& to) {
    throw errors::NotSupported("CONVERT from " + from.name + " to " + to.name);
}

[[noreturn]] void BadText() {
    throw errors::VarcharToVarbinary();
}

}  // namespace

SqlValue ConvertToBinary(const SqlValue& value, const DataType& type, bool forVariable) {
    switch (value.type) {
        case SqlValue::Type::Null:
            return value;
        case SqlValue::Type::Blob:
            return Fit(value.text, type, forVariable, false);
        case SqlValue::Type::Text:
            return Fit(value.text, type, forVariable, false);
        case SqlValue::Type::Integer: {
            // an int literal is 4 bytes, a larger number a bigint's 8, most significant first
            const bool fitsInt = value.integer >= -2147483648LL && value.integer <= 2147483647LL;
            const int size = fitsInt ? 4 : 8;
            std::string bytes(static_cast<std::size_t>(size), '\0');
            // Shifted as an unsigned number, so a negative value gives its two's complement bytes:
            // -1 as an int becomes FF FF FF FF.
            auto bits = static_cast<unsigned long long>(value.integer);
            for (int i = size - 1; i >= 0; --i, bits >>= 8)
                bytes[static_cast<std::size_t>(i)] = static_cast<char>(bits & 0xFF);
            return Fit(std::move(bytes), type, forVariable, true);
        }
        case SqlValue::Type::Real:
            Unconvertible(DataType{"float", {}, {}}, type);
    }
    return value;
}

SqlValue ConvertFromBinary(const SqlValue& value, const DataType& type, bool forVariable, std::string_view dateFormat) {
    switch (FamilyOf(type.name)) {
        case TypeFamily::Integer:
        case TypeFamily::Bit: {
            // the rightmost bytes that the type holds, read most significant first
            const int size = IntegerBytes(type.name);
            const std::string& bytes = value.text;
            // Surplus leading bytes are skipped: five bytes 01 02 03 04 05 read as an int start at
            // index 1 and give 0x02030405. A shorter value counts as having zeros in front, so the
            // single byte FF is 255 as an int, and no bytes at all give 0.
            const std::size_t start = bytes.size() > static_cast<std::size_t>(size) ? bytes.size() - size : 0;
            unsigned long long bits = 0;
            for (std::size_t i = start; i < bytes.size(); ++i)
                bits = (bits << 8) | static_cast<unsigned char>(bytes[i]);
            // The cast to the signed type of the same width restores the sign: FF FF is -1 as a
            // smallint but 65535 as an int. tinyint has no sign and stays within 0 to 255.
            std::int64_t result = 0;
            if (type.name == "tinyint" || type.name == "bit")
                result = static_cast<std::int64_t>(bits & 0xFF);
            else if (size == 2)
                result = static_cast<std::int16_t>(bits & 0xFFFF);
            else if (size == 4)
                result = static_cast<std::int32_t>(bits & 0xFFFFFFFFULL);
            else
                result = static_cast<std::int64_t>(bits);
            // Only the last byte was read for a bit, so 01 00 gives 0 and 00 02 gives 1.
            if (type.name == "bit") result = result != 0;
            return SqlValue::Int(result);
        }
        case TypeFamily::FixedText:
        case TypeFamily::VarText:
        case TypeFamily::LongText:
            return ConvertValue(SqlValue::Text(value.text), type, forVariable, dateFormat);
        case TypeFamily::Binary:
            return ConvertToBinary(value, type, forVariable);
        case TypeFamily::Exact:
        case TypeFamily::Approximate:
        case TypeFamily::DateTime:
        case TypeFamily::Guid:
        case TypeFamily::Unknown:
            break;
    }
    Unconvertible(DataType{"varbinary", {}, {}}, type);
}

// nullopt leaves the conversion to the caller, but text that should be hexadecimal and is not
// throws, so a bad literal never falls back to the plain conversion.
std::optional<SqlValue> ConvertBinaryStyle(const SqlValue& value, const DataType& type, long long style) {
    if (style != 1 && style != 2) return std::nullopt;
    const TypeFamily family = FamilyOf(type.name);
    const bool toText = family == TypeFamily::FixedText || family == TypeFamily::VarText;
    // The digits go through ConvertValue so that the target's own length rules apply to the
    // finished text, the '0x' prefix included.
    if (value.type == SqlValue::Type::Blob && toText)
        return ConvertValue(SqlValue::Text((style == 1 ? "0x" : "") + HexDigits(value.text)), type, false);
    if (value.type == SqlValue::Type::Text && family == TypeFamily::Binary) {
        std::string_view digits = value.text;
        if (style == 1) {
            // Style 1 insists on the prefix, in either case of the x. The size is tested first, so
            // that short text is not indexed beyond its end.
            if (digits.size() < 2 || digits[0] != '0' || (digits[1] != 'x' && digits[1] != 'X')) BadText();
            digits.remove_prefix(2);
        }
        const auto bytes = BytesFromHex(digits);
        if (!bytes) BadText();
        return ConvertToBinary(SqlValue::Bytes(*bytes), type, false);
    }
    return std::nullopt;
}

}  // namespace sqlstore::local::tsql
