#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "libs/sqlstore/local/tds/ByteWriter.h"
#include "libs/sqlstore/local/tsql/types/DataType.h"
#include "libs/sqlstore/local/tsql/types/SqlValue.h"

namespace sqlstore::local::tds {

// How a value of one of the engine's types travels: its TYPE_INFO and the form of its bytes.
struct WireType {
    enum class Form {
        Fixed,        // a length byte, then a number of that many bytes (INTN, BITN, FLTN, MONEYN, DATETIMN)
        Decimal,      // DECIMALN / NUMERICN: length, sign, magnitude
        Guid,         // GUIDTYPE: length, 16 bytes
        Date,         // DATENTYPE: length, 3 bytes of days
        Time,         // TIMENTYPE, DATETIME2NTYPE, DATETIMEOFFSETNTYPE: length, then the parts
        ShortText,    // BIGCHAR / BIGVARCHAR: USHORT length, code page 1252
        ShortNText,   // NCHAR / NVARCHAR: USHORT length, UTF-16LE
        ShortBinary,  // BIGBINARY / BIGVARBINARY: USHORT length
        PlpText,      // varchar(max): partially length-prefixed chunks
        PlpNText,     // nvarchar(max)
        PlpBinary,    // varbinary(max)
        LongText,     // TEXT: text pointer, timestamp, LONG length
        LongNText,    // NTEXT
        LongBinary,   // IMAGE
    };
    Form form = Form::PlpNText;
    std::uint8_t typeId = 0;
    std::uint32_t maxLength = 0;  // bytes, as TYPE_INFO gives it (0xFFFF for max)
    std::uint8_t precision = 0;
    std::uint8_t scale = 0;
    tsql::DataType source;  // the engine's type, as the value is converted from it
};

// The wire type of a column or parameter of the engine's type (nullopt: not known, sent as
// nvarchar(max)), for a client of that TDS version: date and time types as nvarchar below 7.3,
// the max types as text, ntext and image below 7.2.
WireType WireTypeFor(const std::optional<tsql::DataType>& type, std::uint32_t tdsVersion);

// The type's name as T-SQL declares it (for a parameter's declaration): "decimal(10,2)".
std::string DeclaredName(const WireType& type);

// TYPE_INFO, and for TEXT, NTEXT and IMAGE columns the table name COLMETADATA adds.
void WriteTypeInfo(ByteWriter& out, const WireType& type);
void WriteTableName(ByteWriter& out, const WireType& type, std::uint32_t tdsVersion);

// The value in the type's form (NULL as the form writes it). Throws engine::EngineError for a
// value the type cannot carry.
void WriteValue(ByteWriter& out, const WireType& type, const tsql::SqlValue& value);

// The bytes the value takes in a text or binary form (code page 1252, UTF-16LE or the bytes).
std::size_t ValueLength(const WireType& type, const tsql::SqlValue& value);

// The collation varchar and nvarchar carry: SQL_Latin1_General_CP1_CI_AS.
inline constexpr char kCollation[5] = {0x09, 0x04, static_cast<char>(0xD0), 0x00, 0x34};

}  // namespace sqlstore::local::tds
