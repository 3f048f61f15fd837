/*
 * Maps SQL types to their TDS wire forms and encodes values in them. WireTypeFor picks a WireType
 * from the engine's type and the client's protocol version; WriteTypeInfo then announces it and
 * WriteValue encodes each value by the same WireType, so the three have to agree on form, length
 * and scale. Types an older client does not know are replaced by text or by the older long types.
 * Values arrive as integers, reals, text or blobs and are converted on the way out, and one that
 * does not fit its type raises an EngineError through Unsendable.
 */
#include "libs/sqlstore/local/tds/TypeEncoding.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tds/Login7.h"
#include "libs/sqlstore/local/tds/Ucs2.h"
#include "libs/sqlstore/local/tsql/types/DateTime.h"
#include "libs/sqlstore/local/tsql/types/TypeRules.h"
#include "libs/sqlstore/local/tsql/types/TypedText.h"

namespace sqlstore::local::tds {

namespace {

using tsql::DataType;
using tsql::SqlValue;

enum TypeId : std::uint8_t {
    kGuid = 0x24,
    kIntN = 0x26,
    kDateN = 0x28,
    kTimeN = 0x29,
    kDateTime2N = 0x2A,
    kDateTimeOffsetN = 0x2B,
    kImage = 0x22,
    kText = 0x23,
    kNText = 0x63,
    kBitN = 0x68,
    kDecimalN = 0x6A,
    kNumericN = 0x6C,
    kFloatN = 0x6D,
    kMoneyN = 0x6E,
    kDateTimeN = 0x6F,
    kBigVarBinary = 0xA5,
    kBigVarChar = 0xA7,
    kBigBinary = 0xAD,
    kBigChar = 0xAF,
    kNVarChar = 0xE7,
    kNChar = 0xEF,
};

// Takes the place of a byte length in the type information and tells the client that values come
// in chunks.
constexpr std::uint32_t kMaxMarker = 0xFFFF;
// Stands where the total length of a chunked value would be and means NULL, which keeps NULL apart
// from an empty value of total length 0.
constexpr std::uint64_t kPlpNull = 0xFFFFFFFFFFFFFFFFull;
constexpr std::size_t kPlpChunk = 8000;

WireType Make(WireType::Form form, std::uint8_t id, std::uint32_t length, const DataType& source) {
    WireType type;
    type.form = form;
    type.typeId = id;
    type.maxLength = length;
    type.source = source;
    return type;
}

// The bytes needed to count one day in units of the scale. Scale 2 gives 8,640,000 units, which
// fit in 3 bytes; scale 4 gives 864,000,000, which fit in 4; scale 7 gives 864,000,000,000 and
// needs 5.
int TimeBytes(int scale) {
    return scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
}

// A length for the short forms: the declared one, or the longest the form takes.
std::uint32_t ShortLength(const DataType& type, std::uint32_t perCharacter, std::uint32_t longest) {
    // The declared length counts characters and the result counts bytes: nvarchar(50) gives 50 * 2
    // = 100. With no length declared, nvarchar gets 8000 / 2 = 4000 characters, so 8000 bytes. A
    // length below 1 is raised to 1.
    const long long declared = type.length.value_or(longest / perCharacter);
    return static_cast<std::uint32_t>(std::max<long long>(1, declared)) * perCharacter;
}

WireType TextType(const DataType& type, std::uint32_t tds, bool national, bool fixed) {
    // The limit is in bytes, so nvarchar(4000) is still a short form while nvarchar(4001), at 8002
    // bytes, is treated as max.
    const bool max = type.isMax() || (type.length && *type.length * (national ? 2 : 1) > 8000);
    if (max) {
        // Clients before 7.2 have no chunked form and get the old long types. The source type is
        // replaced too, so DeclaredName reports the type that is really sent.
        if (tds < kTds72)
            return national ? Make(WireType::Form::LongNText, kNText, 0x7FFFFFFF, DataType{"ntext", {}, {}})
                            : Make(WireType::Form::LongText, kText, 0x7FFFFFFF, DataType{"text", {}, {}});
        return national ? Make(WireType::Form::PlpNText, kNVarChar, kMaxMarker, type)
                        : Make(WireType::Form::PlpText, kBigVarChar, kMaxMarker, type);
    }
    if (national) return Make(WireType::Form::ShortNText, fixed ? kNChar : kNVarChar, ShortLength(type, 2, 8000), type);
    return Make(WireType::Form::ShortText, fixed ? kBigChar : kBigVarChar, ShortLength(type, 1, 8000), type);
}

// Date and time types as nvarchar for clients before 7.3: characters as the type shows them.
WireType DateAsText(const DataType& type, int characters) {
    return Make(WireType::Form::ShortNText, kNVarChar, static_cast<std::uint32_t>(characters) * 2, type);
}

}  // namespace

// Type names are compared exactly, in lower case. An unknown type becomes nvarchar(max), or ntext
// for a client before 7.2, as does any name not matched further down.
WireType WireTypeFor(const std::optional<DataType>& known, std::uint32_t tds) {
    if (!known) return TextType(DataType{"nvarchar", -1, {}}, tds, true, false);
    const DataType& type = *known;
    const std::string& name = type.name;
    using Form = WireType::Form;
    if (name == "bigint") return Make(Form::Fixed, kIntN, 8, type);
    if (name == "int") return Make(Form::Fixed, kIntN, 4, type);
    if (name == "smallint") return Make(Form::Fixed, kIntN, 2, type);
    if (name == "tinyint") return Make(Form::Fixed, kIntN, 1, type);
    if (name == "bit") return Make(Form::Fixed, kBitN, 1, type);
    if (name == "float") return Make(Form::Fixed, kFloatN, 8, type);
    if (name == "real") return Make(Form::Fixed, kFloatN, 4, type);
    if (name == "money") return Make(Form::Fixed, kMoneyN, 8, type);
    if (name == "smallmoney") return Make(Form::Fixed, kMoneyN, 4, type);
    if (name == "datetime") return Make(Form::Fixed, kDateTimeN, 8, type);
    if (name == "smalldatetime") return Make(Form::Fixed, kDateTimeN, 4, type);
    if (name == "decimal" || name == "numeric") {
        // The precision is held in the length member. It falls back to 18 and is kept within 1 to
        // 38, and the scale cannot exceed it.
        const int precision = static_cast<int>(std::clamp<long long>(type.length.value_or(18), 1, 38));
        const int scale = std::clamp(type.scale.value_or(0), 0, precision);
        // One sign byte plus 4, 8, 12 or 16 bytes of magnitude. For decimal(10,2) the precision of
        // 10 gives 9 bytes.
        const std::uint32_t bytes = precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
        WireType wire = Make(Form::Decimal, name == "decimal" ? kDecimalN : kNumericN, bytes, type);
        wire.precision = static_cast<std::uint8_t>(precision);
        wire.scale = static_cast<std::uint8_t>(scale);
        return wire;
    }
    if (name == "uniqueidentifier") return Make(Form::Guid, kGuid, 16, type);
    if (name == "date" || name == "time" || name == "datetime2" || name == "datetimeoffset") {
        // For these types the number in parentheses is the fractional scale, yet it is held in the
        // length member. Without one the scale is 7.
        const int scale = static_cast<int>(std::clamp<long long>(type.length.value_or(7), 0, 7));
        if (tds < kTds73A) {
            // A fraction takes its digits plus the point, and none at all at scale 0. So time(7)
            // needs 8 + 8 = 16 characters, datetime2(7) 27 and datetimeoffset(7) 34, the last
            // counting a space and "+hh:mm".
            const int fraction = scale == 0 ? 0 : scale + 1;
            if (name == "date") return DateAsText(type, 10);
            if (name == "time") return DateAsText(type, 8 + fraction);
            if (name == "datetime2") return DateAsText(type, 19 + fraction);
            return DateAsText(type, 26 + fraction);
        }
        if (name == "date") return Make(Form::Date, kDateN, 3, type);
        const std::uint8_t id = name == "time" ? kTimeN : name == "datetime2" ? kDateTime2N : kDateTimeOffsetN;
        // A date adds 3 bytes and an offset 2 more, so datetime2(7) takes 5 + 3 = 8 bytes and
        // datetimeoffset(7) takes 10.
        const int extra = name == "time" ? 0 : name == "datetime2" ? 3 : 5;
        WireType wire = Make(Form::Time, id, static_cast<std::uint32_t>(TimeBytes(scale) + extra), type);
        wire.scale = static_cast<std::uint8_t>(scale);
        return wire;
    }
    if (name == "char") return TextType(type, tds, false, true);
    if (name == "varchar") return TextType(type, tds, false, false);
    if (name == "nchar") return TextType(type, tds, true, true);
    if (name == "nvarchar") return TextType(type, tds, true, false);
    // Sent as nvarchar(128), which makes 256 bytes on the wire.
    if (name == "sysname") return TextType(DataType{"nvarchar", 128, {}}, tds, true, false);
    if (name == "text") return Make(Form::LongText, kText, 0x7FFFFFFF, type);
    if (name == "ntext") return Make(Form::LongNText, kNText, 0x7FFFFFFF, type);
    if (name == "image") return Make(Form::LongBinary, kImage, 0x7FFFFFFF, type);
    if (name == "timestamp" || name == "rowversion")
        return Make(Form::ShortBinary, kBigBinary, 8, DataType{"binary", 8, {}});
    if (name == "binary" || name == "varbinary") {
        // Lengths above 8000 bytes do not fit the short form: newer clients get chunks, those
        // before 7.2 get image.
        if (type.isMax() || (type.length && *type.length > 8000)) {
            if (tds < kTds72) return Make(Form::LongBinary, kImage, 0x7FFFFFFF, DataType{"image", {}, {}});
            return Make(Form::PlpBinary, kBigVarBinary, kMaxMarker, type);
        }
        return Make(Form::ShortBinary, name == "binary" ? kBigBinary : kBigVarBinary, ShortLength(type, 1, 8000), type);
    }
    // xml and sql_variant, and any type the engine names that has no form of its own: as text
    return TextType(DataType{"nvarchar", -1, {}}, tds, true, false);
}

// Builds the name from the source type, which WireTypeFor may have replaced, so a rowversion
// column reads as binary(8). Decimals use the clamped precision and scale of the wire type, not
// the declared ones.
std::string DeclaredName(const WireType& type) {
    const DataType& t = type.source;
    if (type.form == WireType::Form::Decimal)
        return t.name + "(" + std::to_string(type.precision) + "," + std::to_string(type.scale) + ")";
    if (t.name == "time" || t.name == "datetime2" || t.name == "datetimeoffset")
        return t.name + "(" + std::to_string(t.length.value_or(7)) + ")";
    if (t.name == "char" || t.name == "varchar" || t.name == "nchar" || t.name == "nvarchar" || t.name == "binary" ||
        t.name == "varbinary")
        return t.name + "(" + (t.isMax() ? std::string("max") : std::to_string(t.length.value_or(1))) + ")";
    return t.name;
}

// The layout after the type id depends on the form, and the client uses it to find the end of each
// value. Text forms add the collation, which binary forms lack.
void WriteTypeInfo(ByteWriter& out, const WireType& type) {
    out.U8(type.typeId);
    using Form = WireType::Form;
    switch (type.form) {
        case Form::Fixed:
        case Form::Guid:
            out.U8(static_cast<std::uint8_t>(type.maxLength));
            break;
        case Form::Decimal:
            out.U8(static_cast<std::uint8_t>(type.maxLength));
            out.U8(type.precision);
            out.U8(type.scale);
            break;
        // A date has no scale and one fixed size, so the type id says everything.
        case Form::Date:
            break;
        // Only the scale is sent; the client works out the value's length from it.
        case Form::Time:
            out.U8(type.scale);
            break;
        case Form::ShortText:
        case Form::ShortNText:
        case Form::PlpText:
        case Form::PlpNText:
            // For the chunked forms maxLength is the 0xFFFF marker, so the same two bytes serve
            // both kinds.
            out.U16(static_cast<std::uint16_t>(type.maxLength));
            out.Bytes(std::string_view(kCollation, sizeof kCollation));
            break;
        case Form::ShortBinary:
        case Form::PlpBinary:
            out.U16(static_cast<std::uint16_t>(type.maxLength));
            break;
        case Form::LongText:
        case Form::LongNText:
            out.U32(type.maxLength);
            out.Bytes(std::string_view(kCollation, sizeof kCollation));
            break;
        case Form::LongBinary:
            out.U32(type.maxLength);
            break;
    }
}

// Only text, ntext and image columns carry a table name, so for other forms nothing is written.
// Clients from 7.2 on expect a count of name parts before it.
void WriteTableName(ByteWriter& out, const WireType& type, std::uint32_t tds) {
    using Form = WireType::Form;
    if (type.form != Form::LongText && type.form != Form::LongNText && type.form != Form::LongBinary) return;
    // the engine does not say which table a column came from: one empty part
    if (tds >= kTds72) out.U8(1);
    out.UsVarchar("");
}

namespace {

// Never returns, which lets the converters below end on a call to it without a return value. The
// value is cut to 40 bytes to keep the message short.
[[noreturn]] void Unsendable(const WireType& type, const SqlValue& value) {
    throw engine::EngineError("The value '" + value.ToText().value_or("NULL").substr(0, 40) + "' cannot be sent as " +
                              DeclaredName(type) + ".");
}

// The engine's own forms, 'YYYY-MM-DD', 'hh:mm:ss[.fff]' or both, over the whole range of
// date and datetime2; any other text as the engine reads a date.
tsql::DateTimeParts DateParts(const std::string& text) {
    // Reads a fixed number of digits at a position. It fails when the text is too short or holds
    // another character, and sets the output only on success.
    const auto digits = [&](std::size_t at, std::size_t count, int& out) {
        if (at + count > text.size()) return false;
        int v = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            v = v * 10 + (text[i] - '0');
        }
        out = v;
        return true;
    };
    tsql::DateTimeParts p;
    std::size_t at = 0;
    // The two hyphens tell a date from a bare time. Without a date the position stays 0 and the
    // date members keep their defaults.
    const bool date = text.size() >= 10 && text[4] == '-' && text[7] == '-';
    if (date) {
        if (!digits(0, 4, p.year) || !digits(5, 2, p.month) || !digits(8, 2, p.day))
            return tsql::ReadDateValue(SqlValue::Text(text), "ymd").parts;
        at = 10;
        if (at < text.size() && (text[at] == ' ' || text[at] == 'T')) ++at;
    }
    if (at < text.size()) {
        // The length is tested before the colons are looked at, so text such as "12:3" goes to the
        // engine's own date reader instead of being read past its end.
        if (!digits(at, 2, p.hour) || text.size() < at + 8 || text[at + 2] != ':' || !digits(at + 3, 2, p.minute) ||
            text[at + 5] != ':' || !digits(at + 6, 2, p.second))
            return tsql::ReadDateValue(SqlValue::Text(text), "ymd").parts;
        at += 8;
        if (at < text.size() && text[at] == '.') {
            // The weight falls from 100 to 10 to 1 and then to 0, so ".5" gives 500 and ".1239"
            // gives 123: digits after the third add nothing.
            int scale = 100;
            for (std::size_t i = at + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10)
                p.millisecond += (text[i] - '0') * scale;
        }
    }
    return p;
}

// A real loses its fraction, so 3.9 becomes 3. The bound of 9.2e18 lies just inside the 64-bit
// range and keeps the cast defined; a real beyond it, or one that is not finite, goes on to the
// text parse like other values.
std::int64_t IntegerOf(const WireType& type, const SqlValue& value) {
    if (value.type == SqlValue::Type::Integer) return value.integer;
    if (value.type == SqlValue::Type::Real && std::isfinite(value.real) && std::abs(value.real) < 9.2e18)
        return static_cast<std::int64_t>(value.real);
    if (auto parsed = tsql::ParseInteger(value.text)) return *parsed;
    Unsendable(type, value);
}

// Integers are converted directly, and those beyond 2^53 may be rounded because a double cannot
// hold each of them.
double RealOf(const WireType& type, const SqlValue& value) {
    if (value.type == SqlValue::Type::Real) return value.real;
    if (value.type == SqlValue::Type::Integer) return static_cast<double>(value.integer);
    if (auto parsed = tsql::ParseReal(value.text)) return *parsed;
    Unsendable(type, value);
}

// An exact number as an integer of its scale's units: "-12.5" at scale 2 is -1250.
bool ScaledDigits(std::string_view text, int scale, bool& negative, unsigned __int128& magnitude) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    magnitude = 0;
    bool digits = false;
    // Counts the digits kept after the point, with -1 meaning that no point was seen. A second
    // point fails the digit test below and so rejects the text.
    int fraction = -1;
    for (const char ch : text) {
        if (ch == '.' && fraction < 0) {
            fraction = 0;
            continue;
        }
        if (ch < '0' || ch > '9') return false;
        digits = true;
        if (fraction >= 0 && fraction >= scale) continue;  // past the scale: already rounded by the engine
        // Tested before the multiplication, because unsigned overflow would wrap without notice
        // and give a wrong number.
        if (magnitude > (~static_cast<unsigned __int128>(0)) / 10) return false;
        magnitude = magnitude * 10 + static_cast<unsigned>(ch - '0');
        if (fraction >= 0) ++fraction;
    }
    // Pads to the full scale. "-12.5" at scale 2 has 125 with one fraction digit and is multiplied
    // once to 1250; "7" has no point and is multiplied twice to 700.
    for (int f = std::max(fraction, 0); f < scale; ++f) magnitude *= 10;
    // Text without a single digit, such as "" or "-", is refused here.
    return digits;
}

// Prefers the engine's digits at the wanted scale and falls back to the plain text. When there is
// no text either, the empty string makes ScaledDigits fail.
std::string ExactTextOf(const WireType& type, const SqlValue& value, int scale) {
    if (auto text = tsql::DigitsText(value, type.source, scale)) return *text;
    return value.ToText().value_or("");
}

// Writes a length byte and then the number. Each value needs that byte because a NULL in the same
// column is a length of 0 with nothing after it.
void WriteFixed(ByteWriter& out, const WireType& type, const SqlValue& value) {
    const std::string& name = type.source.name;
    out.U8(static_cast<std::uint8_t>(type.maxLength));
    if (type.typeId == kFloatN) {
        const double real = RealOf(type, value);
        if (type.maxLength == 4) {
            const auto single = static_cast<float>(real);
            // Copies the bit pattern into an integer so that it can be written as bytes without
            // converting the number.
            std::uint32_t bits = 0;
            std::memcpy(&bits, &single, sizeof bits);
            out.U32(bits);
        } else {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &real, sizeof bits);
            out.U64(bits);
        }
        return;
    }
    if (type.typeId == kMoneyN) {
        bool negative = false;
        unsigned __int128 magnitude = 0;
        // Money is a count of ten-thousandths, so 12.34 is sent as 123400. The magnitude is held
        // to the 64-bit maximum before it is cast to a signed type.
        if (!ScaledDigits(ExactTextOf(type, value, 4), 4, negative, magnitude) ||
            magnitude > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()))
            Unsendable(type, value);
        const std::int64_t units =
            negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
        if (type.maxLength == 4) {
            out.U32(static_cast<std::uint32_t>(static_cast<std::int32_t>(units)));
        } else {
            const auto bits = static_cast<std::uint64_t>(units);
            out.U32(static_cast<std::uint32_t>(bits >> 32));  // money: the high half first
            out.U32(static_cast<std::uint32_t>(bits & 0xFFFFFFFFu));
        }
        return;
    }
    if (type.typeId == kDateTimeN) {
        const tsql::DateTimeParts p = DateParts(value.ToText().value_or(""));
        // Days are counted from 1900-01-01, and earlier dates give a negative number, which the
        // eight-byte form sends as signed.
        const std::int64_t days = tsql::DateTimeDays(p) - tsql::DateTimeDays(tsql::DateTimeParts{1900, 1, 1});
        if (type.maxLength == 4) {
            out.U16(static_cast<std::uint16_t>(days));
            // The short form counts minutes since midnight, so 14:30 is 870.
            out.U16(static_cast<std::uint16_t>(p.hour * 60 + p.minute));
        } else {
            const std::int64_t seconds = p.hour * 3600 + p.minute * 60 + p.second;
            // The time is counted in 300ths of a second, and milliseconds are rounded to the
            // nearest one. 12:00:00.500 is 43,200 * 300 + 150 = 12,960,150.
            const auto ticks = static_cast<std::int64_t>(seconds * 300 + std::llround(p.millisecond * 0.3));
            out.U32(static_cast<std::uint32_t>(static_cast<std::int32_t>(days)));
            out.U32(static_cast<std::uint32_t>(ticks));
        }
        return;
    }
    // A bit goes by truth, so any true value is sent as 1. Other integers are written low byte
    // first in the column's width, with -2 as smallint going out as FE FF.
    const std::int64_t integer = name == "bit" ? (value.IsTrue() ? 1 : 0) : IntegerOf(type, value);
    auto bits = static_cast<std::uint64_t>(integer);
    for (std::uint32_t i = 0; i < type.maxLength; ++i) {
        out.U8(static_cast<std::uint8_t>(bits & 0xFF));
        bits >>= 8;
    }
}

void WriteDecimal(ByteWriter& out, const WireType& type, const SqlValue& value) {
    bool negative = false;
    unsigned __int128 magnitude = 0;
    if (!ScaledDigits(ExactTextOf(type, value, type.scale), type.scale, negative, magnitude)) Unsendable(type, value);
    out.U8(static_cast<std::uint8_t>(type.maxLength));
    // The sign byte is 1 for positive and 0 for negative. A zero counts as positive even when its
    // text had a minus.
    out.U8(negative && magnitude != 0 ? 0 : 1);
    // Starts at 1 because the sign took one byte of maxLength. For decimal(10,2) the value -12.5
    // is length 9, sign 0, then 1250 as E2 04 and six zero bytes.
    for (std::uint32_t i = 1; i < type.maxLength; ++i) {
        out.U8(static_cast<std::uint8_t>(magnitude & 0xFF));
        magnitude >>= 8;
    }
}

void WriteGuid(ByteWriter& out, const WireType& type, const SqlValue& value) {
    const std::string text = value.ToText().value_or("");
    std::string hex;
    for (const char ch : text)
        if (ch != '-') hex += ch;
    // The text must give exactly 16 bytes once its hyphens are removed, otherwise the reordering
    // below would have no complete value to read.
    const auto bytes = tsql::BytesFromHex(hex);
    if (!bytes || bytes->size() != 16) Unsendable(type, value);
    // the first three groups little-endian, as the GUID structure holds them
    static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    out.U8(16);
    for (const int i : kOrder) out.U8(static_cast<std::uint8_t>((*bytes)[static_cast<std::size_t>(i)]));
}

// Day 0 is 0001-01-01, the base that date, datetime2 and datetimeoffset share; datetime counts
// from 1900 instead.
std::int64_t DaysSinceYearOne(const tsql::DateTimeParts& parts) {
    return tsql::DateTimeDays(parts) - tsql::DateTimeDays(tsql::DateTimeParts{1, 1, 1});
}

// Writes the low count bytes, lowest first: 1000 in three bytes is E8 03 00. Higher bytes are
// dropped, so the value has to fit the count.
void WriteBytes(ByteWriter& out, std::uint64_t v, int count) {
    for (int i = 0; i < count; ++i) {
        out.U8(static_cast<std::uint8_t>(v & 0xFF));
        v >>= 8;
    }
}

// datetimeoffset as the engine keeps it: 'YYYY-MM-DD hh:mm:ss[.fff...] +hh:mm'.
bool SplitOffset(std::string_view text, std::string& local, int& minutes) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    minutes = 0;
    // The colon test matters: "2024-01-05" also has a hyphen six characters from its end, but no
    // colon three from it, so it is not taken for an offset.
    if (text.size() > 6 && (text[text.size() - 6] == '+' || text[text.size() - 6] == '-') &&
        text[text.size() - 3] == ':') {
        const std::string_view zone = text.substr(text.size() - 6);
        const auto hours = tsql::ParseInteger(zone.substr(1, 2));
        const auto mins = tsql::ParseInteger(zone.substr(4, 2));
        if (!hours || !mins) return false;
        // The sign covers hours and minutes together, so "-05:30" is -330. Text without an offset
        // leaves 0 and still succeeds.
        minutes = static_cast<int>(*hours * 60 + *mins) * (zone[0] == '-' ? -1 : 1);
        text.remove_suffix(6);
    }
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // The string is built before it is assigned, because WriteTime passes the same string as input
    // and output and the view points into it.
    local = std::string(text);
    return true;
}

// Writes a length byte, then the time, the date and the offset, leaving out the parts the type
// lacks.
void WriteTime(ByteWriter& out, const WireType& type, const SqlValue& value) {
    const std::string& name = type.source.name;
    std::string local = value.ToText().value_or("");
    int offset = 0;
    if (name == "datetimeoffset" && !SplitOffset(local, local, offset)) Unsendable(type, value);
    tsql::DateTimeParts p;
    // A failure from the engine's date reader is turned into the message that names the value and
    // the target type.
    try {
        p = DateParts(local);
    } catch (const engine::EngineError&) {
        Unsendable(type, value);
    }
    std::int64_t millis = tsql::DateTimeMillis(p);
    if (name == "datetimeoffset") {
        millis -= static_cast<std::int64_t>(offset) * 60'000;  // the wire holds UTC
        // The parts are rebuilt because the shift can cross midnight: 02:00 at +05:30 becomes
        // 20:30 of the day before, and the date written below has to follow.
        p = tsql::DateTimeFromMillis(millis);
    }
    const int timeBytes = TimeBytes(type.scale);
    out.U8(static_cast<std::uint8_t>(type.maxLength));
    if (name != "date") {
        // Milliseconds since midnight, brought to the scale by powers of ten. 1500 ms becomes
        // 15,000,000 at scale 7, and at scale 0 the division leaves 1.
        std::uint64_t units = static_cast<std::uint64_t>(p.hour * 3600 + p.minute * 60 + p.second) * 1000 +
                              static_cast<std::uint64_t>(p.millisecond);
        // milliseconds to the type's scale
        for (int s = 3; s < type.scale; ++s) units *= 10;
        for (int s = type.scale; s < 3; ++s) units /= 10;
        WriteBytes(out, units, timeBytes);
    }
    if (name != "time") WriteBytes(out, static_cast<std::uint64_t>(DaysSinceYearOne(p)), 3);
    if (name == "datetimeoffset") out.U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(offset)));
}

// The value's bytes as the form carries them: code page 1252, UTF-16LE or the bytes.
std::string FormBytes(const WireType& type, const SqlValue& value) {
    using Form = WireType::Form;
    // Blobs and text use their stored bytes directly; numbers are turned into text first.
    std::string text;
    if (value.type == SqlValue::Type::Blob || value.type == SqlValue::Type::Text)
        text = value.text;
    else
        text = value.ToText().value_or("");
    switch (type.form) {
        case Form::ShortText:
        case Form::PlpText:
        case Form::LongText:
            return value.type == SqlValue::Type::Blob ? text : Cp1252FromUtf8(text);
        case Form::ShortNText:
        case Form::PlpNText:
        case Form::LongNText:
            // A date type reaches a text form when the client is older than 7.3. Its text is then
            // asked for at the declared scale, to match the characters WireTypeFor allowed.
            if (type.source.name == "date" || type.source.name == "time" || type.source.name == "datetime2" ||
                type.source.name == "datetimeoffset")
                return Utf16LeFromUtf8(ExactTextOf(type, value, static_cast<int>(type.source.length.value_or(7))));
            return Utf16LeFromUtf8(text);
        default:
            if (value.type == SqlValue::Type::Blob) return text;
            return text;  // text sent as bytes: its UTF-8
    }
}

// The total length comes first, then chunks of at most 8000 bytes, each with its own length, and a
// zero length that ends the value. 20,000 bytes go out as 8000, 8000 and 4000; an empty value has
// no chunks, only the total of 0 and the end mark.
void WritePlp(ByteWriter& out, const std::string& bytes) {
    out.U64(bytes.size());
    for (std::size_t at = 0; at < bytes.size(); at += kPlpChunk) {
        const std::size_t size = std::min(kPlpChunk, bytes.size() - at);
        out.U32(static_cast<std::uint32_t>(size));
        out.Bytes(std::string_view(bytes).substr(at, size));
    }
    out.U32(0);
}

}  // namespace

// Converts the whole value to measure it, so it costs as much as encoding it. The result is the
// size in the client's encoding: ASCII "abc" is 3 in a varchar and 6 in an nvarchar. Length fields
// and chunk headers are not counted, and a NULL gives 0.
std::size_t ValueLength(const WireType& type, const SqlValue& value) {
    return value.isNull() ? 0 : FormBytes(type, value).size();
}

// NULL is handled first, since its marker depends only on the form and the writers below expect a
// real value. The form has to be the one WriteTypeInfo announced, or the client loses its place in
// the row.
void WriteValue(ByteWriter& out, const WireType& type, const SqlValue& value) {
    using Form = WireType::Form;
    if (value.isNull()) {
        switch (type.form) {
            case Form::ShortText:
            case Form::ShortNText:
            case Form::ShortBinary:
                out.U16(0xFFFF);
                return;
            case Form::PlpText:
            case Form::PlpNText:
            case Form::PlpBinary:
                out.U64(kPlpNull);
                return;
            default:
                out.U8(0);  // the length byte, or the text pointer's
                return;
        }
    }
    switch (type.form) {
        case Form::Fixed:
            WriteFixed(out, type, value);
            return;
        case Form::Decimal:
            WriteDecimal(out, type, value);
            return;
        case Form::Guid:
            WriteGuid(out, type, value);
            return;
        case Form::Date:
        case Form::Time:
            WriteTime(out, type, value);
            return;
        case Form::ShortText:
        case Form::ShortNText:
        case Form::ShortBinary: {
            // The cap of 0xFFFE keeps a long value from getting the length 0xFFFF, which means
            // NULL here. It is even, so UTF-16 text is not cut in the middle of a two-byte unit.
            std::string bytes = FormBytes(type, value);
            // binary(n) and char(n) are full length; the engine already padded what it keeps
            if (bytes.size() > 0xFFFE) bytes.resize(0xFFFE);
            out.U16(static_cast<std::uint16_t>(bytes.size()));
            out.Bytes(bytes);
            return;
        }
        case Form::PlpText:
        case Form::PlpNText:
        case Form::PlpBinary:
            WritePlp(out, FormBytes(type, value));
            return;
        case Form::LongText:
        case Form::LongNText:
        case Form::LongBinary: {
            const std::string bytes = FormBytes(type, value);
            // A pointer length of 16 marks the value as present, even when its data is empty; a
            // NULL has 0 here and nothing after it. The data's own four-byte length follows the
            // pointer and the timestamp.
            out.U8(16);
            out.Bytes(std::string(16, '\0'));  // text pointer
            out.Bytes(std::string(8, '\0'));   // timestamp
            out.U32(static_cast<std::uint32_t>(bytes.size()));
            out.Bytes(bytes);
            return;
        }
    }
}

}  // namespace sqlstore::local::tds
