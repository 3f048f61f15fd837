// Tokens as SQL Server's clients read them: values of each of the engine's types in, bytes out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tds/Login7.h"
#include "libs/sqlstore/local/tds/TokenWriter.h"
#include "libs/sqlstore/local/tds/TypeEncoding.h"
#include "tests/tds/HexBytes.h"

namespace {

using namespace sqlstore::local::tds;
using sqlstore::local::tsql::DataType;
using sqlstore::local::tsql::SqlValue;
using tdstest::Hex;

// Maps the engine's type to its wire form for that protocol version, then writes the value alone,
// without the type's description. The result is hex text, so a failed comparison shows the
// differing bytes.
std::string ValueBytes(const std::optional<DataType>& type, const SqlValue& value, std::uint32_t tds = kTds74) {
    ByteWriter out;
    WriteValue(out, WireTypeFor(type, tds), value);
    return Hex(out.Data());
}

// The counterpart of ValueBytes: the same mapping, but only the description of the type that
// precedes the values. Both must use the same version, or the two halves would not belong
// together.
std::string TypeInfo(const std::optional<DataType>& type, std::uint32_t tds = kTds74) {
    ByteWriter out;
    WriteTypeInfo(out, WireTypeFor(type, tds));
    return Hex(out.Data());
}

// The second argument is the length for strings and binaries, with -1 for max, the precision for
// decimals, and the digits of the fraction for time types, as in T("time", 3).
DataType T(const char* name, std::optional<long long> length = {}, std::optional<int> scale = {}) {
    return DataType{name, length, scale};
}

TEST(TypeEncoding, EachTypeOfTheEngineInSqlServersWireForm) {
    // typeInfo is what TypeInfo must give and bytes what ValueBytes must give, both for the 7.4
    // version that the helpers default to.
    struct Case {
        const char* name;
        DataType type;
        SqlValue value;
        const char* typeInfo;
        const char* bytes;
    };
    // Numbers go low byte first. decimal 12.50 at scale 2 is 1250, hex 4E2, so E2 04 follows the
    // sign byte, which is 01 for positive and 00 for negative. money 1.0001 is 10001
    // ten-thousandths, hex 2711, in the low half. One second of datetime is 300 ticks, hex 12C,
    // and 1.5 s in time(3) is 1500, hex 5DC. 01:00 at +01:00 is midnight UTC with an offset of 60
    // minutes, hex 3C. For max types an 8-byte total comes first, then each chunk with a 4-byte
    // length, then a zero length as the end.
    const Case cases[] = {
        {"int", T("int"), SqlValue::Int(-2), "26 04", "04 FE FF FF FF"},
        {"bigint", T("bigint"), SqlValue::Int(1), "26 08", "08 01 00 00 00 00 00 00 00"},
        {"smallint", T("smallint"), SqlValue::Int(256), "26 02", "02 00 01"},
        {"tinyint", T("tinyint"), SqlValue::Int(255), "26 01", "01 FF"},
        {"bit", T("bit"), SqlValue::Int(1), "68 01", "01 01"},
        {"int read back as text", T("int"), SqlValue::Text("7"), "26 04", "04 07 00 00 00"},
        {"float", T("float"), SqlValue::Float(1.5), "6D 08", "08 00 00 00 00 00 00 F8 3F"},
        {"real", T("real"), SqlValue::Float(1.5), "6D 04", "04 00 00 C0 3F"},
        {"decimal(10,2)", T("decimal", 10, 2), SqlValue::Text("12.50"), "6A 09 0A 02", "09 01 E2 04 00 00 00 00 00 00"},
        {"a negative numeric(5,1)", T("numeric", 5, 1), SqlValue::Text("-0.5"), "6C 05 05 01", "05 00 05 00 00 00"},
        {"decimal(38,0)", T("decimal", 38, 0), SqlValue::Text("1"), "6A 11 26 00",
         "11 01 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"money: the high half first", T("money"), SqlValue::Text("1.0001"), "6E 08", "08 00 00 00 00 11 27 00 00"},
        {"smallmoney", T("smallmoney"), SqlValue::Text("-1"), "6E 04", "04 F0 D8 FF FF"},
        {"datetime: days and 1/300 s", T("datetime"), SqlValue::Text("1900-01-02 00:00:01.000"), "6F 08",
         "08 01 00 00 00 2C 01 00 00"},
        {"smalldatetime: days and minutes", T("smalldatetime"), SqlValue::Text("1900-01-01 01:01:00.000"), "6F 04",
         "04 00 00 3D 00"},
        {"date: days since year 1", T("date"), SqlValue::Text("0001-01-02"), "28", "03 01 00 00"},
        {"time(3)", T("time", 3), SqlValue::Text("00:00:01.500"), "29 03", "04 DC 05 00 00"},
        {"datetime2(7)", T("datetime2", 7), SqlValue::Text("0001-01-01 00:00:00.001"), "2A 07",
         "08 10 27 00 00 00 00 00 00"},
        {"datetimeoffset(0): UTC and the offset", T("datetimeoffset", 0), SqlValue::Text("0001-01-01 01:00:00 +01:00"),
         "2B 00", "08 00 00 00 00 00 00 3C 00"},
        {"uniqueidentifier: three groups little-endian", T("uniqueidentifier"),
         SqlValue::Text("00112233-4455-6677-8899-AABBCCDDEEFF"), "24 10",
         "10 33 22 11 00 55 44 77 66 88 99 AA BB CC DD EE FF"},
        {"varchar(10) in code page 1252", T("varchar", 10), SqlValue::Text("\xC3\xA9\xE2\x82\xAC"),
         "A7 0A 00 09 04 D0 00 34", "02 00 E9 80"},
        {"char(2)", T("char", 2), SqlValue::Text("ab"), "AF 02 00 09 04 D0 00 34", "02 00 61 62"},
        {"nvarchar(5): UTF-16LE, bytes counted", T("nvarchar", 5), SqlValue::Text("a\xC3\xA9"),
         "E7 0A 00 09 04 D0 00 34", "04 00 61 00 E9 00"},
        {"nchar(1) of a character past the BMP", T("nchar", 2), SqlValue::Text("\xF0\x9F\x98\x80"),
         "EF 04 00 09 04 D0 00 34", "04 00 3D D8 00 DE"},
        {"varchar(max) in PLP chunks", T("varchar", -1), SqlValue::Text("abc"), "A7 FF FF 09 04 D0 00 34",
         "03 00 00 00 00 00 00 00 03 00 00 00 61 62 63 00 00 00 00"},
        {"an empty nvarchar(max)", T("nvarchar", -1), SqlValue::Text(""), "E7 FF FF 09 04 D0 00 34",
         "00 00 00 00 00 00 00 00 00 00 00 00"},
        {"varbinary(4)", T("varbinary", 4), SqlValue::Bytes(std::string("\x00\x01", 2)), "A5 04 00", "02 00 00 01"},
        {"varbinary(max)", T("varbinary", -1), SqlValue::Bytes("\xFF"), "A5 FF FF",
         "01 00 00 00 00 00 00 00 01 00 00 00 FF 00 00 00 00"},
        {"text: pointer, timestamp, length", T("text"), SqlValue::Text("a"), "23 FF FF FF 7F 09 04 D0 00 34",
         "10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 61"},
        {"sql_variant goes as nvarchar(max)", T("sql_variant"), SqlValue::Int(5), "E7 FF FF 09 04 D0 00 34",
         "02 00 00 00 00 00 00 00 02 00 00 00 35 00 00 00 00 00"},
    };
    // Description and value are compared separately, and the name tells which row failed.
    for (const Case& c : cases) {
        EXPECT_EQ(TypeInfo(c.type), c.typeInfo) << c.name;
        EXPECT_EQ(ValueBytes(c.type, c.value), c.bytes) << c.name;
    }
}

TEST(TypeEncoding, NullInEachFormAndOlderClientsForms) {
    // The NULL mark follows the width of the length: a zero byte for int, FF FF for nvarchar,
    // where 00 00 already means an empty string, and eight FF bytes for a max type.
    EXPECT_EQ(ValueBytes(T("int"), SqlValue::Null()), "00");
    EXPECT_EQ(ValueBytes(T("nvarchar", 4), SqlValue::Null()), "FF FF");
    EXPECT_EQ(ValueBytes(T("nvarchar", -1), SqlValue::Null()), "FF FF FF FF FF FF FF FF");
    EXPECT_EQ(ValueBytes(T("text"), SqlValue::Null()), "00") << "no text pointer";
    // a column whose type the engine does not know goes as nvarchar(max)
    EXPECT_EQ(TypeInfo(std::nullopt), "E7 FF FF 09 04 D0 00 34");
    // a client before 7.3 gets date and time types as nvarchar, before 7.2 max types as text
    EXPECT_EQ(TypeInfo(T("date"), kTds72), "E7 14 00 09 04 D0 00 34");
    // The date travels as its ten characters in UTF-16, so 20 bytes, hex 14, which is also the
    // column's maximum in the description above.
    EXPECT_EQ(ValueBytes(T("date"), SqlValue::Text("2026-12-18"), kTds72),
              "14 00 32 00 30 00 32 00 36 00 2D 00 31 00 32 00 2D 00 31 00 38 00");
    EXPECT_EQ(TypeInfo(T("varchar", -1), kTds71), "23 FF FF FF 7F 09 04 D0 00 34");
}

TEST(TypeEncoding, AValueItsTypeCannotCarryIsAnErrorNotGarbage) {
    ByteWriter out;
    // Text as such is accepted for an int, as the "7" in the table above shows; only text that is
    // no number throws.
    EXPECT_THROW(WriteValue(out, WireTypeFor(T("int"), kTds74), SqlValue::Text("abc")), sqlstore::engine::EngineError);
    EXPECT_THROW(WriteValue(out, WireTypeFor(T("uniqueidentifier"), kTds74), SqlValue::Text("not-a-guid")),
                 sqlstore::engine::EngineError);
}

TEST(TokenWriter, TokensInTheClientsVersion) {
    // The same calls go to a writer for each version, since the width of some fields depends on
    // it: a DONE count takes 8 bytes in 7.4 and 4 in 7.1, a message's line number 4 and 2.
    const TokenWriter tds74(kTds74), tds71(kTds71);
    struct Case {
        const char* name;
        std::function<void(ByteWriter&)> write;
        const char* bytes;
    };
    // Shared by the ERROR and INFO rows. Number 50000 is hex C350, written 50 C3 00 00. The length
    // after the token byte is 20, hex 14, with a 4-byte line, and 18, hex 12, with a 2-byte one.
    ServerMessage message;
    message.number = 50000;
    message.state = 1;
    message.severity = 16;
    message.text = "x";
    message.serverName = "s";
    message.procedure = "p";
    message.line = 3;
    // Lengths count what follows them: ENVCHANGE database has 7 bytes, one for the kind and three
    // each for the new name "b" and the old name "a". On commit the new value is empty and the
    // transaction's id stands as the old one. LOGINACK differs from the other numbers in byte
    // order: build 1000 is hex 3E8 and goes out as 03 E8.
    const Case cases[] = {
        {"DONE with a count", [&](ByteWriter& o) { tds74.Done(o, DoneKind::Done, kDoneCount | kDoneMore, 0xC1, 3); },
         "FD 11 00 C1 00 03 00 00 00 00 00 00 00"},
        {"DONE of 7.1: a 4-byte count", [&](ByteWriter& o) { tds71.Done(o, DoneKind::DoneProc, kDoneFinal, 0, 2); },
         "FE 00 00 00 00 02 00 00 00"},
        {"ERROR", [&](ByteWriter& o) { tds74.Error(o, message); },
         "AA 14 00 50 C3 00 00 01 10 01 00 78 00 01 73 00 01 70 00 03 00 00 00"},
        {"INFO of 7.1: a 2-byte line", [&](ByteWriter& o) { tds71.Info(o, message); },
         "AB 12 00 50 C3 00 00 01 10 01 00 78 00 01 73 00 01 70 00 03 00"},
        {"LOGINACK", [&](ByteWriter& o) { tds74.LoginAck(o, "S", 16, 0, 1000); },
         "AD 0C 00 01 74 00 00 04 01 53 00 10 00 03 E8"},
        {"ENVCHANGE database", [&](ByteWriter& o) { tds74.EnvChangeText(o, EnvChange::Database, "b", "a"); },
         "E3 07 00 01 01 62 00 01 61 00"},
        {"ENVCHANGE commit", [&](ByteWriter& o) { tds74.EnvChangeTransaction(o, EnvChange::CommitTransaction, 1); },
         "E3 0B 00 09 00 08 01 00 00 00 00 00 00 00"},
        {"RETURNSTATUS", [&](ByteWriter& o) { tds74.ReturnStatus(o, -1); }, "79 FF FF FF FF"},
        {"RETURNVALUE",
         [&](ByteWriter& o) { tds74.ReturnValue(o, 1, "@o", WireTypeFor(T("int"), kTds74), SqlValue::Int(5)); },
         "AC 01 00 02 40 00 6F 00 01 00 00 00 00 01 00 26 04 04 05 00 00 00"},
    };
    for (const Case& c : cases) {
        // A fresh buffer for each row, so the expected bytes start at the token itself.
        ByteWriter out;
        c.write(out);
        EXPECT_EQ(Hex(out.Data()), c.bytes) << c.name;
    }
}

TEST(TokenWriter, RowsAndTheirNullBitmap) {
    // Both columns keep their 7.4 wire types even for the 7.2 writer below, so the rows differ
    // only by the writer's own version.
    const std::vector<Column> columns = {{"a", WireTypeFor(T("int"), kTds74)},
                                         {"b", WireTypeFor(T("nvarchar", 2), kTds74)}};
    ByteWriter metadata;
    TokenWriter(kTds74).ColumnMetadata(metadata, columns);
    // The column count comes first, and each column ends with its name, its length counted in
    // characters: "a" is 01 61 00. nvarchar(2) is described as 4 bytes.
    EXPECT_EQ(Hex(metadata.Data()),
              "81 02 00 00 00 00 00 01 00 26 04 01 61 00 00 00 00 00 01 00 E7 04 00 09 04 D0 00 34 01 62 00");
    // The first column is the NULL one, so it sets the lowest bit of the bitmap, 01, and the row
    // goes on directly with "z" as 02 00 7A 00.
    const std::vector<SqlValue> withNull = {SqlValue::Null(), SqlValue::Text("z")};
    ByteWriter nbc, plain;
    TokenWriter(kTds74).Row(nbc, columns, withNull);
    TokenWriter(kTds72).Row(plain, columns, withNull);
    EXPECT_EQ(Hex(nbc.Data()), "D2 01 02 00 7A 00") << "7.3B and later: NBCROW, the NULL only in the bitmap";
    EXPECT_EQ(Hex(plain.Data()), "D1 00 02 00 7A 00") << "before 7.3B: ROW with a NULL of the type's form";
    ByteWriter whole;
    // An empty string is not a NULL: it is written as length 00 00 and does not switch the row to
    // the bitmap form.
    TokenWriter(kTds74).Row(whole, columns, {SqlValue::Int(1), SqlValue::Text("")});
    EXPECT_EQ(Hex(whole.Data()), "D1 04 01 00 00 00 00 00") << "no NULL: ROW";
}

}  // namespace
