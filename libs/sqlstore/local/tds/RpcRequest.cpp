/*
 * Turns the bytes of an RPC request into a list of calls whose parameters carry a declared type
 * and a decoded value. ParseRpcRequest walks the payload once, front to back, with a single
 * ByteReader that every helper advances, so fields must be read in wire order. For each parameter
 * ReadTypeInfo runs first, because the form it picks tells ReadValue how the value is framed and
 * which decoder applies. Integers, bits and floats become numbers, while money, decimals, dates,
 * times and GUIDs are rendered as text. Malformed input throws ProtocolError, which abandons the
 * whole request and not just one call.
 */
#include "libs/sqlstore/local/tds/RpcRequest.h"

#include <cmath>
#include <cstring>

#include "libs/sqlstore/local/tds/ByteReader.h"
#include "libs/sqlstore/local/tds/Login7.h"
#include "libs/sqlstore/local/tds/ProtocolError.h"
#include "libs/sqlstore/local/tds/Ucs2.h"
#include "libs/sqlstore/local/tsql/types/DateTime.h"

namespace sqlstore::local::tds {

namespace {

using tsql::DataType;
using tsql::SqlValue;
using Form = WireType::Form;

constexpr std::uint8_t kByReference = 0x01;
constexpr std::uint8_t kDefaultValue = 0x02;

// Leaves precision and scale at their WireType defaults; the decimal and time cases of
// ReadTypeInfo set them on the result afterwards.
WireType Typed(Form form, std::uint8_t id, std::uint32_t length, DataType source) {
    WireType type;
    type.form = form;
    type.typeId = id;
    type.maxLength = length;
    type.source = std::move(source);
    return type;
}

// Also serves as the length check for type 0x26: a declared length of 3, or of 0, throws here
// instead of yielding a type.
std::string IntegerName(std::uint32_t length) {
    switch (length) {
        case 1:
            return "tinyint";
        case 2:
            return "smallint";
        case 4:
            return "int";
        case 8:
            return "bigint";
        default:
            throw ProtocolError("an integer parameter has " + std::to_string(length) + " bytes");
    }
}

// TYPE_INFO of a parameter, as WireTypeFor would have written it.
WireType ReadTypeInfo(ByteReader& in) {
    // The fixed-length ids are folded into the ids that carry a length, so 0x38 and 0x26 with
    // length 4 both give the same int WireType. Later code then meets one id per family and tells
    // the sizes apart by maxLength.
    const std::uint8_t id = in.U8("a parameter's type");
    switch (id) {
        // fixed-length types: no length in TYPE_INFO
        case 0x30:
            return Typed(Form::Fixed, 0x26, 1, {"tinyint", {}, {}});
        case 0x34:
            return Typed(Form::Fixed, 0x26, 2, {"smallint", {}, {}});
        case 0x38:
            return Typed(Form::Fixed, 0x26, 4, {"int", {}, {}});
        case 0x7F:
            return Typed(Form::Fixed, 0x26, 8, {"bigint", {}, {}});
        case 0x32:
            return Typed(Form::Fixed, 0x68, 1, {"bit", {}, {}});
        case 0x3B:
            return Typed(Form::Fixed, 0x6D, 4, {"real", {}, {}});
        case 0x3E:
            return Typed(Form::Fixed, 0x6D, 8, {"float", {}, {}});
        case 0x7A:
            return Typed(Form::Fixed, 0x6E, 4, {"smallmoney", {}, {}});
        case 0x3C:
            return Typed(Form::Fixed, 0x6E, 8, {"money", {}, {}});
        case 0x3A:
            return Typed(Form::Fixed, 0x6F, 4, {"smalldatetime", {}, {}});
        case 0x3D:
            return Typed(Form::Fixed, 0x6F, 8, {"datetime", {}, {}});
        case 0x26: {
            const std::uint8_t length = in.U8("a parameter's length");
            return Typed(Form::Fixed, id, length, {IntegerName(length), {}, {}});
        }
        case 0x68:
            if (in.U8("a parameter's length") != 1) throw ProtocolError("a bit parameter is not one byte");
            return Typed(Form::Fixed, id, 1, {"bit", {}, {}});
        case 0x6D: {
            const std::uint8_t length = in.U8("a parameter's length");
            if (length != 4 && length != 8) throw ProtocolError("a float parameter is neither 4 nor 8 bytes");
            return Typed(Form::Fixed, id, length, {length == 4 ? "real" : "float", {}, {}});
        }
        case 0x6E: {
            const std::uint8_t length = in.U8("a parameter's length");
            if (length != 4 && length != 8) throw ProtocolError("a money parameter is neither 4 nor 8 bytes");
            return Typed(Form::Fixed, id, length, {length == 4 ? "smallmoney" : "money", {}, {}});
        }
        case 0x6F: {
            const std::uint8_t length = in.U8("a parameter's length");
            if (length != 4 && length != 8) throw ProtocolError("a datetime parameter is neither 4 nor 8 bytes");
            return Typed(Form::Fixed, id, length, {length == 4 ? "smalldatetime" : "datetime", {}, {}});
        }
        case 0x6A:
        case 0x6C:
        case 0x37:
        case 0x3F: {
            const std::uint8_t length = in.U8("a parameter's length");
            const std::uint8_t precision = in.U8("a parameter's precision");
            const std::uint8_t scale = in.U8("a parameter's scale");
            // The length counts one sign byte and up to 16 bytes of magnitude, hence 17 at most.
            // ReadValue relies on this bound, since it gathers the magnitude in 128 bits.
            if (length < 2 || length > 17 || precision < 1 || precision > 38 || scale > precision)
                throw ProtocolError("a decimal parameter has an impossible precision or scale");
            // Ids 0x37 and 0x3F are normalised to 0x6A and 0x6C, so only the latter two appear in
            // the result.
            WireType type = Typed(Form::Decimal, id == 0x6C || id == 0x3F ? 0x6C : 0x6A, length,
                                  {id == 0x6C || id == 0x3F ? "numeric" : "decimal", precision, scale});
            type.precision = precision;
            type.scale = scale;
            return type;
        }
        case 0x24: {
            const std::uint8_t length = in.U8("a parameter's length");
            // A declared length of 0 is accepted too, but the type records 16 either way.
            if (length != 16 && length != 0) throw ProtocolError("a uniqueidentifier parameter is not 16 bytes");
            return Typed(Form::Guid, id, 16, {"uniqueidentifier", {}, {}});
        }
        case 0x28:
            return Typed(Form::Date, id, 3, {"date", {}, {}});
        case 0x29:
        case 0x2A:
        case 0x2B: {
            const std::uint8_t scale = in.U8("a parameter's scale");
            if (scale > 7) throw ProtocolError("a time parameter has a scale above 7");
            const char* name = id == 0x29 ? "time" : id == 0x2A ? "datetime2" : "datetimeoffset";
            // The declaration holds a scale but no byte length, so maxLength starts at 0 and
            // ReadValue fills it in once it has a value.
            WireType type = Typed(Form::Time, id, 0, {name, scale, {}});
            type.scale = scale;
            return type;
        }
        case 0xA7:
        case 0xAF:
        case 0xE7:
        case 0xEF: {
            const std::uint16_t length = in.U16("a parameter's length");
            // The collation is stepped over and not kept; TextValue decodes by the form alone.
            in.Skip(5, "a parameter's collation");
            const bool national = id == 0xE7 || id == 0xEF;
            const bool fixed = id == 0xAF || id == 0xEF;
            const std::string name = std::string(national ? "n" : "") + (fixed ? "char" : "varchar");
            // A length of 0xFFFF marks a type without a limit, whose value arrives in chunks. It
            // is tested before the halving below, which would otherwise turn it into 32767
            // characters.
            if (length == 0xFFFF) return Typed(national ? Form::PlpNText : Form::PlpText, id, length, {name, -1, {}});
            // National types declare their length in bytes at two per character, so a length of
            // 100 becomes nvarchar(50).
            const long long characters = national ? length / 2 : length;
            // A declared length of 0 becomes 1 in the source type, while maxLength keeps the
            // number the client sent.
            return Typed(national ? Form::ShortNText : Form::ShortText, id, length,
                         {name, std::max<long long>(characters, 1), {}});
        }
        case 0xA5:
        case 0xAD: {
            const std::uint16_t length = in.U16("a parameter's length");
            const std::string name = id == 0xAD ? "binary" : "varbinary";
            if (length == 0xFFFF) return Typed(Form::PlpBinary, id, length, {name, -1, {}});
            return Typed(Form::ShortBinary, id, length, {name, std::max<long long>(length, 1), {}});
        }
        case 0x23:
        case 0x63:
        case 0x22: {
            // These three ids use a four-byte length and are presented as varchar, nvarchar and
            // varbinary with length -1, the same source as the chunked types. Only 0x22 is binary
            // and has no collation to skip.
            const std::uint32_t length = in.U32("a parameter's length");
            if (id != 0x22) in.Skip(5, "a parameter's collation");
            const char* name = id == 0x23 ? "varchar" : id == 0x63 ? "nvarchar" : "varbinary";
            const Form form = id == 0x23 ? Form::LongText : id == 0x63 ? Form::LongNText : Form::LongBinary;
            return Typed(form, id, length, {name, -1, {}});
        }
        case 0xF1:
            throw ProtocolError("an xml parameter, which this server does not take");
        case 0xF0:
            throw ProtocolError("a user-defined type parameter, which this server does not take");
        case 0xF3:
            throw ProtocolError("a table-valued parameter, which this server does not take");
        case 0x62:
            throw ProtocolError("a sql_variant parameter, which this server does not take");
        default:
            throw ProtocolError("a parameter of type " + std::to_string(id) + ", which is no TDS type");
    }
}

// Starts at the last byte, the most significant one, so the bytes 34 12 give 0x1234. Callers pass
// at most 8 bytes; with more, the high ones would be shifted out. The decrement inside the
// condition lets the unsigned index stop at 0 without wrapping.
std::uint64_t LittleEndian(std::string_view bytes) {
    std::uint64_t v = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) v = (v << 8) | static_cast<unsigned char>(bytes[i]);
    return v;
}

std::string Two(int v) {
    return (v < 10 ? "0" : "") + std::to_string(v);
}

// The year is padded to four digits, so year 33 reads 0033 and the text keeps its yyyy-mm-dd
// shape.
std::string DateText(const tsql::DateTimeParts& p) {
    std::string year = std::to_string(p.year);
    while (year.size() < 4) year = "0" + year;
    return year + "-" + Two(p.month) + "-" + Two(p.day);
}

// Leading zeros carry the value here: 5 units at scale 3 are .005, not .5. At scale 0 the point is
// dropped as well.
std::string FractionOf(std::uint64_t units, int scale) {
    if (scale == 0) return {};
    std::string digits = std::to_string(units);
    while (static_cast<int>(digits.size()) < scale) digits = "0" + digits;
    return "." + digits;
}

// time of day in units of 10^-scale seconds, as hh:mm:ss[.f...]
std::string TimeText(std::uint64_t units, int scale) {
    // For example, 45296789 units at scale 3 split into 45296 seconds and 789 units, which gives
    // 12:34:56.789.
    std::uint64_t perSecond = 1;
    for (int i = 0; i < scale; ++i) perSecond *= 10;
    const std::uint64_t seconds = units / perSecond;
    // 86400 seconds is already the next day, so 23:59:59 and its fraction is the latest time
    // accepted. Each time or datetime value passes through this check.
    if (seconds >= 86400) throw ProtocolError("a time parameter lies past midnight");
    return Two(static_cast<int>(seconds / 3600)) + ":" + Two(static_cast<int>(seconds / 60 % 60)) + ":" +
           Two(static_cast<int>(seconds % 60)) + FractionOf(units % perSecond, scale);
}

// Counts from 1 January of baseYear, so 0 days is that date itself and a negative count reaches
// back before it. The day number is scaled to milliseconds because that is what DateTimeFromMillis
// takes.
tsql::DateTimeParts DaysFrom(std::int64_t days, int baseYear) {
    const std::int64_t base = tsql::DateTimeDays(tsql::DateTimeParts{baseYear, 1, 1});
    return tsql::DateTimeFromMillis((base + days) * 86'400'000);
}

std::string ScaledText(bool negative, unsigned __int128 magnitude, int scale) {
    std::string digits;
    // The body runs once even for a magnitude of 0, which therefore yields "0" and not an empty
    // string.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    while (static_cast<int>(digits.size()) <= scale) digits.insert(digits.begin(), '0');
    // The padding above left more digits than scale, so a digit always stands before the point and
    // the iterator stays in range. A magnitude of 5 at scale 4 is padded to 00005 and becomes
    // 0.0005.
    if (scale > 0) digits.insert(digits.end() - scale, '.');
    return (negative ? "-" : "") + digits;
}

// Picks the decoder by the source name, because one Form covers numbers, money and dates of equal
// size. It relies on ReadValue having checked that bytes is exactly maxLength long; the substr
// calls and bytes[0] have no check of their own.
SqlValue ReadFixed(const WireType& type, std::string_view bytes) {
    const std::string& name = type.source.name;
    if (name == "real") {
        float v = 0;
        // Narrowed to 32 bits before the copy so that source and target have the same size; memcpy
        // reinterprets the bit pattern without breaking the aliasing rules.
        const auto bits = static_cast<std::uint32_t>(LittleEndian(bytes));
        std::memcpy(&v, &bits, sizeof v);
        return SqlValue::Float(v);
    }
    if (name == "float") {
        double v = 0;
        const std::uint64_t bits = LittleEndian(bytes);
        std::memcpy(&v, &bits, sizeof v);
        return SqlValue::Float(v);
    }
    if (name == "money" || name == "smallmoney") {
        // Money counts ten-thousandths, so 12345 units read 1.2345. The 8-byte form sends its high
        // half first, each half being little-endian in itself, so it cannot be read as one 64-bit
        // number. The 4-byte form is a single signed number.
        std::int64_t units = 0;
        if (bytes.size() == 4)
            units = static_cast<std::int32_t>(LittleEndian(bytes));
        else
            units = static_cast<std::int64_t>((LittleEndian(bytes.substr(0, 4)) << 32) | LittleEndian(bytes.substr(4)));
        const bool negative = units < 0;
        // Adding 1 before negating and again afterwards keeps the smallest 64-bit value from
        // overflowing; -5 goes through 4 to 5.
        const unsigned __int128 magnitude =
            negative ? static_cast<unsigned __int128>(-(units + 1)) + 1 : static_cast<unsigned __int128>(units);
        return SqlValue::Text(ScaledText(negative, magnitude, 4));
    }
    if (name == "datetime" || name == "smalldatetime") {
        std::int64_t days = 0, millis = 0;
        if (bytes.size() == 4) {
            // The short form has an unsigned 16-bit day count and a count of minutes.
            days = static_cast<std::int64_t>(LittleEndian(bytes.substr(0, 2)));
            millis = static_cast<std::int64_t>(LittleEndian(bytes.substr(2, 2))) * 60'000;
        } else {
            // The long form has signed days, for dates before 1900, and a time in three-hundredths
            // of a second. Rounding to milliseconds gives the familiar steps: 1 tick is 3 ms, 2
            // ticks are 7 ms and 3 are 10 ms.
            days = static_cast<std::int32_t>(LittleEndian(bytes.substr(0, 4)));
            millis = std::llround(static_cast<double>(LittleEndian(bytes.substr(4, 4))) * 10.0 / 3.0);
        }
        const tsql::DateTimeParts date = DaysFrom(days, 1900);
        return SqlValue::Text(DateText(date) + "T" + TimeText(static_cast<std::uint64_t>(millis), 3));
    }
    if (name == "bit") return SqlValue::Int(bytes[0] != 0 ? 1 : 0);
    const std::uint64_t raw = LittleEndian(bytes);
    // The cast to the exact width restores the sign: two bytes FF FF are -1. Only the one-byte
    // type is unsigned, so FF alone is 255.
    switch (bytes.size()) {
        case 1:
            return SqlValue::Int(static_cast<std::uint8_t>(raw));
        case 2:
            return SqlValue::Int(static_cast<std::int16_t>(raw));
        case 4:
            return SqlValue::Int(static_cast<std::int32_t>(raw));
        default:
            return SqlValue::Int(static_cast<std::int64_t>(raw));
    }
}

// A PLP value: its chunks joined; nullopt for NULL.
std::optional<std::string> ReadPlp(ByteReader& in) {
    // Two totals are markers and not sizes: all ones means NULL, and one less means that the
    // length is not known in advance. Both must be told apart before the comparison with the
    // remaining bytes, which they would fail.
    const std::uint64_t total = in.U64("a parameter's length");
    if (total == 0xFFFFFFFFFFFFFFFFull) return std::nullopt;
    if (total != 0xFFFFFFFFFFFFFFFEull && total > in.Remaining())
        throw ProtocolError("a parameter claims more bytes than the request holds");
    std::string value;
    for (;;) {
        // A chunk of length 0 ends the value whether or not a total was announced. If it comes
        // first, the result is an empty string, which stays distinct from NULL.
        const std::uint32_t chunk = in.U32("a parameter's chunk");
        if (chunk == 0) break;
        value.append(in.Bytes(chunk, "a parameter's chunk"));
    }
    return value;
}

// Turns text of either encoding into UTF-8; the binary forms fall through to the default and keep
// their bytes unchanged.
SqlValue TextValue(const WireType& type, std::string bytes) {
    switch (type.form) {
        case Form::ShortText:
        case Form::PlpText:
        case Form::LongText:
            return SqlValue::Text(Utf8FromCp1252(bytes));
        case Form::ShortNText:
        case Form::PlpNText:
        case Form::LongNText:
            return SqlValue::Text(Utf8FromUtf16Le(bytes));
        default:
            return SqlValue::Bytes(std::move(bytes));
    }
}

// The form selects one of four framings: chunks, a two-byte length, a four-byte length, or a
// one-byte length for everything else. The type is taken by reference because the time case
// completes it.
SqlValue ReadValue(ByteReader& in, WireType& type) {
    switch (type.form) {
        case Form::PlpText:
        case Form::PlpNText:
        case Form::PlpBinary: {
            auto bytes = ReadPlp(in);
            return bytes ? TextValue(type, std::move(*bytes)) : SqlValue::Null();
        }
        case Form::ShortText:
        case Form::ShortNText:
        case Form::ShortBinary: {
            const std::uint16_t length = in.U16("a parameter's length");
            // NULL has its own marker here, and likewise in the four-byte framing, so a length of
            // 0 is an empty value.
            if (length == 0xFFFF) return SqlValue::Null();
            return TextValue(type, std::string(in.Bytes(length, "a parameter's value")));
        }
        case Form::LongText:
        case Form::LongNText:
        case Form::LongBinary: {
            const std::uint32_t length = in.U32("a parameter's length");
            if (length == 0xFFFFFFFF) return SqlValue::Null();
            return TextValue(type, std::string(in.Bytes(length, "a parameter's value")));
        }
        default:
            break;
    }
    const std::uint8_t length = in.U8("a parameter's length");
    // With a one-byte length, 0 is the NULL marker; these types have no empty value.
    if (length == 0) return SqlValue::Null();
    const std::string_view bytes = in.Bytes(length, "a parameter's value");
    switch (type.form) {
        case Form::Fixed:
            if (length != type.maxLength) throw ProtocolError("a parameter's value does not match its type's length");
            return ReadFixed(type, bytes);
        case Form::Decimal: {
            // A shorter value is fine, since the missing high bytes of the magnitude are simply
            // zero.
            if (length > type.maxLength) throw ProtocolError("a decimal parameter is longer than its type");
            unsigned __int128 magnitude = 0;
            // Byte 0 is the sign, 0 for negative, so the loop stops at index 1. The bytes 00 39 30
            // at scale 2 give the magnitude 12345 and the text -123.45.
            for (std::size_t i = bytes.size(); i-- > 1;)
                magnitude = (magnitude << 8) | static_cast<unsigned char>(bytes[i]);
            // A zero sent with a negative sign is written without the minus.
            return SqlValue::Text(ScaledText(bytes[0] == 0 && magnitude != 0, magnitude, type.scale));
        }
        case Form::Guid: {
            if (length != 16) throw ProtocolError("a uniqueidentifier parameter is not 16 bytes");
            // The first three groups of a GUID travel little-endian and the last eight bytes in
            // reading order. The leading bytes 33 22 11 00 thus print as 00112233.
            static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
            std::string ordered;
            for (const int i : kOrder) ordered += bytes[static_cast<std::size_t>(i)];
            const std::string hex = tsql::HexDigits(ordered);
            return SqlValue::Text(hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
                                  hex.substr(16, 4) + "-" + hex.substr(20));
        }
        case Form::Date:
            if (length != 3) throw ProtocolError("a date parameter is not 3 bytes");
            // Three unsigned bytes count the days from 1 January of year 1.
            return SqlValue::Text(DateText(DaysFrom(static_cast<std::int64_t>(LittleEndian(bytes)), 1)));
        case Form::Time: {
            const std::string& name = type.source.name;
            // The scale decides the size of the time part: 3 bytes up to scale 2, 4 up to scale 4,
            // 5 beyond. A date adds 3 bytes and an offset 2 more, so datetime2(7) has 8 bytes and
            // datetimeoffset(7) has 10.
            const std::size_t timeBytes = type.scale <= 2 ? 3 : type.scale <= 4 ? 4 : 5;
            const std::size_t expected = timeBytes + (name == "time" ? 0 : name == "datetime2" ? 3 : 5);
            if (bytes.size() != expected) throw ProtocolError("a time parameter has the wrong length");
            // Stored in the caller's type, whose declaration gave no length.
            type.maxLength = static_cast<std::uint32_t>(expected);
            // Runs for datetimeoffset as well: its text is not used there, but the midnight check
            // inside still guarantees that the UTC time is below one day.
            const std::string time = TimeText(LittleEndian(bytes.substr(0, timeBytes)), type.scale);
            if (name == "time") return SqlValue::Text(time);
            std::int64_t days = static_cast<std::int64_t>(LittleEndian(bytes.substr(timeBytes, 3)));
            if (name == "datetime2") return SqlValue::Text(DateText(DaysFrom(days, 1)) + " " + time);
            // datetimeoffset: the date and time are UTC; the text shows local time and the offset
            const auto offset = static_cast<std::int16_t>(LittleEndian(bytes.substr(timeBytes + 3, 2)));
            // The offset is in signed minutes, and 840 of them are 14 hours.
            if (offset < -840 || offset > 840)
                throw ProtocolError("a datetimeoffset parameter has an impossible offset");
            // Units per minute at the value's scale: 60 at scale 0, 600000000 at scale 7. The sums
            // are kept in 64 bits because a whole day at scale 7 does not fit in 32.
            std::uint64_t perMinute = 60;
            for (int i = 0; i < type.scale; ++i) perMinute *= 10;
            auto units = static_cast<std::int64_t>(LittleEndian(bytes.substr(0, timeBytes)));
            const std::int64_t perDay = static_cast<std::int64_t>(perMinute) * 1440;
            units += static_cast<std::int64_t>(offset) * static_cast<std::int64_t>(perMinute);
            // The time is below one day and the offset below another, so at most one of the two
            // loops runs, and only once. For example, 23:30 UTC at +01:00 is minute 1470, which
            // becomes 00:30 on the next day.
            while (units < 0) {
                units += perDay;
                --days;
            }
            while (units >= perDay) {
                units -= perDay;
                ++days;
            }
            // The sign is printed separately so that it survives when the hours are 0: -30 gives
            // -00:30, and -330 gives -05:30.
            const int minutes = std::abs(offset);
            return SqlValue::Text(DateText(DaysFrom(days, 1)) + " " +
                                  TimeText(static_cast<std::uint64_t>(units), type.scale) + " " +
                                  (offset < 0 ? "-" : "+") + Two(minutes / 60) + ":" + Two(minutes % 60));
        }
        default:
            throw ProtocolError("a parameter's value cannot be read");
    }
}

}  // namespace

std::vector<RpcCall> ParseRpcRequest(std::string_view payload, std::uint32_t tds) {
    ByteReader in(payload);
    if (tds >= kTds72) {
        const std::uint32_t total = in.U32("the request's headers");
        // The total includes its own four bytes, so a total of 22 skips 18 more. Anything below 4
        // would wrap the unsigned subtraction in the Skip.
        if (total < 4 || total > payload.size()) throw ProtocolError("the request's headers claim more than it holds");
        in.Skip(total - 4, "the request's headers");
    }
    std::vector<RpcCall> calls;
    while (!in.AtEnd()) {
        RpcCall call;
        const std::uint16_t nameLength = in.U16("the procedure's name");
        // 0xFFFF in place of a name length says that a procedure number follows; procedure then
        // stays empty, and otherwise procedureId stays unset.
        if (nameLength == 0xFFFF)
            call.procedureId = in.U16("the procedure's number");
        else
            call.procedure = in.Utf16(nameLength, "the procedure's name");
        // The options are read only to move past them.
        in.U16("the call's options");
        while (!in.AtEnd()) {
            // Looked at without being consumed, because for a parameter this same byte is the
            // length of its name, which BVarchar still has to read.
            const auto next = static_cast<std::uint8_t>(payload[in.Position()]);
            // the separator of calls in one request (0x80 before TDS 7.2, 0xFF after)
            if (next == 0x80 || next == 0xFF || next == 0xFE) {
                in.U8("a call's separator");
                break;
            }
            RpcParameter parameter;
            parameter.name = in.BVarchar("a parameter's name");
            // A parameter flagged as default still has its type and value read, since their bytes
            // are in the stream and the next parameter begins after them.
            const std::uint8_t status = in.U8("a parameter's status");
            parameter.output = (status & kByReference) != 0;
            parameter.byDefault = (status & kDefaultValue) != 0;
            parameter.type = ReadTypeInfo(in);
            parameter.value = ReadValue(in, parameter.type);
            // Tested before the push, so 2100 parameters pass and the next one throws.
            if (call.parameters.size() >= 2100) throw ProtocolError("a call has more than 2100 parameters");
            call.parameters.push_back(std::move(parameter));
        }
        // Reached after a separator or at the end of the payload. A separator that closes the
        // payload adds no empty call, as the outer loop then stops.
        calls.push_back(std::move(call));
    }
    return calls;
}

}  // namespace sqlstore::local::tds
