/*
 * Registers the scalar functions that translated T-SQL calls on a SQLite handle, and implements
 * those for conversion, column storage, text, numbers, LIKE, clock and catalog lookups.
 * RegisterFunctions walks one table, then hands over to the string, catalog, date, collation and
 * key-note registrars. A call goes through CallFunction, which turns SQLite's arguments into
 * SqlValue, runs the lambda and returns its value or its exception as the call's result. The
 * functions share the FunctionContext pointer given at registration, which answers for the session
 * and the catalog; when it is null, those that need it are left out.
 */
#include "libs/sqlstore/local/tsql/functions/Functions.h"
#include "libs/sqlstore/local/tsql/types/Arithmetic.h"
#include "libs/sqlstore/local/tsql/functions/DuplicateKeys.h"
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/CaseFolding.h"
#include "libs/sqlstore/local/tsql/types/BinaryValues.h"
#include "libs/sqlstore/local/tsql/functions/CatalogFunctions.h"
#include "libs/sqlstore/local/tsql/types/Collations.h"
#include "libs/sqlstore/local/tsql/types/ColumnValue.h"
#include "libs/sqlstore/local/tsql/functions/DateFunctions.h"
#include "libs/sqlstore/local/tsql/functions/FunctionCall.h"
#include "libs/sqlstore/local/tsql/functions/StringFunctions.h"
#include "libs/sqlstore/local/tsql/types/TypedText.h"
#include "libs/sqlstore/local/tsql/types/SqlValue.h"
#include "platform/afx/NoCase.h"

namespace sqlstore::local::tsql {

namespace {

using Args = std::vector<SqlValue>;

// The user data given at registration, null when RegisterFunctions had no context. The lookup
// functions below use it unchecked, which holds only because their table entries set needsContext.
FunctionContext* Context(sqlite3_context* ctx) {
    return static_cast<FunctionContext*>(sqlite3_user_data(ctx));
}

// NULL reads as the empty text here, so a function that must answer NULL for NULL tests isNull
// first.
std::string Text(const SqlValue& value) {
    return value.ToText().value_or("");
}

std::int64_t Integer(const SqlValue& value) {
    if (value.type == SqlValue::Type::Integer) return value.integer;
    DataType type{"bigint", {}, {}};
    return ConvertValue(value, type, false).integer;
}

template <class F>
void Call(sqlite3_context* ctx, int argc, sqlite3_value** argv, F body) {
    CallFunction(ctx, argc, argv, body);
}

SqlValue OptionalText(const std::optional<std::string>& text) {
    return text ? SqlValue::Text(*text) : SqlValue::Null();
}

std::string Now(bool utc) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // time_t holds whole seconds, so the milliseconds come from the same clock reading: a count
    // ending in 5123 leaves 123. A second reading could already lie in the next second.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm parts{};
    if (utc)
        gmtime_r(&seconds, &parts);
    else
        localtime_r(&seconds, &parts);
    char buffer[96];
    // tm counts years from 1900 and months from 0: tm_year 124 and tm_mon 2 print as 2024-03.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(millis));
    return buffer;
}

std::string DateFormat(sqlite3_context* ctx) {
    // Without a context there is no session to ask, and the order falls back to month, day, year.
    FunctionContext* context = Context(ctx);
    return context ? context->DateFormat() : "mdy";
}

// CONVERT's style for text read as a date: it names the order of the parts, else the
// session's SET DATEFORMAT holds.
std::string StyleDateFormat(const SqlValue& style, std::string sessionFormat) {
    if (style.type != SqlValue::Type::Integer) return sessionFormat;
    // The remainder lets styles with and without the century share a case: 103 and 3 both give
    // dmy, 120 and 20 both give ymd, while 112 leaves 12 and keeps the session's order.
    switch (style.integer % 100) {
        case 1:
        case 10:
            return "mdy";
        case 3:
        case 4:
        case 5:
            return "dmy";
        case 11:
        case 20:
        case 21:
        case 26:
            return "ymd";
        default:
            return sessionFormat;
    }
}

DataType TypeArgument(const SqlValue& name, const SqlValue& length, const SqlValue& scale) {
    DataType type;
    type.name = Text(name);
    // NULL leaves the length or scale unset, which is not the same as 0. Other values are read as
    // integers without conversion, so the caller must pass integers.
    if (!length.isNull()) type.length = length.integer;
    if (!scale.isNull()) type.scale = static_cast<int>(scale.integer);
    return type;
}

DBU_FUNCTION(Convert) {
    // tsql_convert(type, length, scale, value [, style [, source type, length, scale]]): an
    // exact number or a datetime2 made text keeps its source type's digits
    Call(ctx, argc, argv, [ctx](const Args& a) {
        const DataType type = TypeArgument(a[0], a[1], a[2]);
        // The source type's three arguments come together, so only the eight-argument form enters
        // here; a NULL value skips the block.
        if (a.size() > 7 && !a[3].isNull()) {
            const DataType source = TypeArgument(a[5], a[6], a[7]);
            // A NULL style counts as 0. When CastText gives no text, control falls through to the
            // general conversion below.
            if (auto text = CastText(a[3], source, a[4].isNull() ? 0 : Integer(a[4]))) {
                // a number's text is never cut: too long for the type, it is an overflow
                const std::string sourceName = dbu::AsciiLower(source.name);
                // The check concerns character targets with a stated length other than max, and
                // text made from dates is exempt. 123.45 as varchar(3) is six characters against
                // three and throws; as varchar(6) it passes.
                const TypeFamily family = FamilyOf(dbu::AsciiLower(type.name));
                const TypeFamily from = FamilyOf(sourceName);
                if ((family == TypeFamily::FixedText || family == TypeFamily::VarText) && type.length &&
                    !type.isMax() && from != TypeFamily::DateTime &&
                    CharacterCount(*text) > static_cast<std::size_t>(*type.length))
                    throw errors::ArithmeticOverflowFrom(
                        from == TypeFamily::Exact && sourceName != "money" && sourceName != "smallmoney" ? "numeric"
                                                                                                         : "expression",
                        dbu::AsciiLower(type.name));
                // The text is only an intermediate form: ConvertValue still has to make it a value
                // of the target type.
                return ConvertValue(SqlValue::Text(*text), type, false, DateFormat(ctx));
            }
        }
        if (a.size() > 4 && !a[4].isNull()) {
            const std::int64_t style = Integer(a[4]);
            // Each helper answers nullopt when the style does not apply to this value, and then
            // the next one gets its turn; binary styles come first.
            if (auto converted = ConvertBinaryStyle(a[3], type, style)) return *converted;
            if (auto formatted = FormatDateStyle(a[3], type, style)) return *formatted;
        }
        // A style can still matter here when neither helper took the value: it then tells in which
        // order a text's date parts are read.
        const std::string format = StyleDateFormat(a.size() > 4 ? a[4] : SqlValue::Null(), DateFormat(ctx));
        return ConvertValue(a[3], type, false, format);
    });
}

DBU_FUNCTION(Store) {
    // tsql_store(value, type, length, not null, column, table, update, scale [, national]): a
    // value written to a column
    Call(ctx, argc, argv, [ctx](const Args& a) {
        ColumnTarget target;
        // The scale sits at position 7, behind the flags, not next to the length at 2; these
        // positions must agree with the SQL that calls tsql_store.
        target.type = TypeArgument(a[1], a[2], a[7]);
        target.notNull = a[3].IsTrue();
        target.column = Text(a[4]);
        target.table = Text(a[5]);
        target.update = a[6].IsTrue();
        target.nationalValue = a.size() > 8 && a[8].IsTrue();
        return StoreValue(a[0], target, DateFormat(ctx));
    });
}

// Characters first..first+count-1 (0-based) of a text; bytes of a binary value.
SqlValue Characters(const SqlValue& value, std::int64_t first, std::int64_t count) {
    const bool bytes = value.type == SqlValue::Type::Blob;
    const std::string text = bytes ? value.text : Text(value);
    const std::int64_t size = static_cast<std::int64_t>(bytes ? text.size() : CharacterCount(text));
    // first is clamped before count, because count's upper limit, size - first, must not be
    // negative. Asking for 5 from position 3 of a 4-character text leaves first 3 and count 1.
    first = std::clamp<std::int64_t>(first, 0, size);
    count = std::clamp<std::int64_t>(count, 0, size - first);
    if (bytes) return SqlValue::Bytes(text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
    // A character can take several bytes, so the byte offset is the length of the prefix holding
    // the skipped characters: skipping one character of 'éab' starts at byte 2.
    const std::size_t from = FirstCharacters(text, static_cast<std::size_t>(first)).size();
    return SqlValue::Text(FirstCharacters(std::string_view(text).substr(from), static_cast<std::size_t>(count)));
}

DBU_FUNCTION(Len) {
    Call(ctx, argc, argv, [](const Args& a) {
        if (a[0].isNull()) return SqlValue::Null();
        if (a[0].type == SqlValue::Type::Blob) return SqlValue::Int(static_cast<std::int64_t>(a[0].text.size()));
        // Trailing spaces do not count but leading ones do: ' ab  ' has length 3. Binary values,
        // answered above, keep every byte.
        std::string text = Text(a[0]);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return SqlValue::Int(static_cast<std::int64_t>(CharacterCount(text)));
    });
}

DBU_FUNCTION(DataLength) {
    // tsql_datalength(value, bytes per character): 2 for nchar and nvarchar, else 1
    Call(ctx, argc, argv, [](const Args& a) {
        if (a[0].isNull()) return SqlValue::Null();
        // The value carries no declared type, so an integer's size is judged by its range: 4 bytes
        // when it fits 32 bits, else 8.
        if (a[0].type == SqlValue::Type::Integer)
            return SqlValue::Int(a[0].integer >= -2147483648LL && a[0].integer <= 2147483647LL ? 4 : 8);
        if (a[0].type == SqlValue::Type::Real) return SqlValue::Int(8);
        if (a[0].type == SqlValue::Type::Blob) return SqlValue::Int(static_cast<std::int64_t>(a[0].text.size()));
        const std::string& text = a[0].text;
        if (a.size() < 2 || Integer(a[1]) != 2) return SqlValue::Int(static_cast<std::int64_t>(CharacterCount(text)));
        // UTF-16: a character beyond the first plane takes two units
        std::int64_t units = 0;
        // Walks the UTF-8 bytes: a continuation byte adds nothing, a lead byte from 0xF0 up starts
        // a four-byte character and adds two units, the others add one. A letter and an emoji make
        // 3 units, so 6 bytes.
        for (char ch : text) {
            const auto byte = static_cast<unsigned char>(ch);
            units += (byte & 0xC0) == 0x80 ? 0 : byte >= 0xF0 ? 2 : 1;
        }
        return SqlValue::Int(2 * units);
    });
}

DBU_FUNCTION(Left) {
    Call(ctx, argc, argv, [](const Args& a) {
        if (a[0].isNull() || a[1].isNull()) return SqlValue::Null();
        const std::int64_t n = Integer(a[1]);
        // A negative count is an error, but one beyond the end is not: Characters clamps it to
        // what is there.
        if (n < 0) throw errors::InvalidLengthParameter("left");
        return Characters(a[0], 0, n);
    });
}

DBU_FUNCTION(Right) {
    Call(ctx, argc, argv, [](const Args& a) {
        if (a[0].isNull() || a[1].isNull()) return SqlValue::Null();
        const std::int64_t n = Integer(a[1]);
        if (n < 0) throw errors::InvalidLengthParameter("right");
        const std::int64_t size = static_cast<std::int64_t>(
            a[0].type == SqlValue::Type::Blob ? a[0].text.size() : CharacterCount(Text(a[0])));
        // The smaller of n and size keeps the start from going below 0: the right 2 of 5
        // characters start at 3, the right 9 start at 0, and Characters cuts the count to fit.
        return Characters(a[0], size - std::min(n, size), n);
    });
}

DBU_FUNCTION(Substring) {
    Call(ctx, argc, argv, [](const Args& a) {
        if (a[0].isNull() || a[1].isNull() || a[2].isNull()) return SqlValue::Null();
        const std::int64_t start = Integer(a[1]);
        const std::int64_t length = Integer(a[2]);
        if (length < 0) throw errors::InvalidLengthParameter("substring");
        // characters start..start+length-1, 1-based, clipped to the text
        const std::int64_t first = std::max<std::int64_t>(start, 1);
        // Tested by subtraction because start + length itself could overflow; the end then becomes
        // the largest integer and Characters clips it.
        const std::int64_t last = start > std::numeric_limits<std::int64_t>::max() - length
                                      ? std::numeric_limits<std::int64_t>::max()
                                      : start + length - 1;
        // The range is empty or lies wholly before the text. Going through Characters keeps the
        // kind of value: an empty blob for a blob, else an empty text.
        if (last < first) return Characters(a[0], 0, 0);
        return Characters(a[0], first - 1, last - first + 1);
    });
}

DBU_FUNCTION(ParseName) {
    // PARSENAME('a.b.c', 1) = 'c': parts counted from the right; brackets around a part removed
    Call(ctx, argc, argv, [](const Args& a) {
        if (a[0].isNull() || a[1].isNull()) return SqlValue::Null();
        const std::string text = Text(a[0]);
        const std::int64_t which = Integer(a[1]);
        std::vector<std::string> parts;
        std::string current;
        bool bracket = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char ch = text[i];
            // Inside brackets a dot is an ordinary character and ]] stands for one ], so
            // '[a.b]]c].d' splits into 'a.b]c' and 'd'.
            if (bracket) {
                if (ch == ']' && i + 1 < text.size() && text[i + 1] == ']') {
                    current += ']';
                    ++i;
                } else if (ch == ']') {
                    bracket = false;
                } else {
                    current += ch;
                }
            } else if (ch == '[' && current.empty()) {
                // A bracket opens only at the start of a part; further on it is kept as text.
                bracket = true;
            } else if (ch == '.') {
                parts.push_back(current);
                current.clear();
            } else {
                current += ch;
            }
        }
        // A bracket never closed spoils the whole name, whichever part was asked for.
        if (bracket) return SqlValue::Null();
        // No dot follows the last part, so it is added here; parts therefore has at least one
        // entry.
        parts.push_back(current);
        // With three parts, which = 1 reads index 3 - 1 = 2, the last one. More than four parts,
        // or a part number out of range, answers NULL rather than an error.
        if (parts.size() > 4 || which < 1 || which > static_cast<std::int64_t>(parts.size())) return SqlValue::Null();
        const std::string& part = parts[parts.size() - static_cast<std::size_t>(which)];
        // An empty part, as the middle one of 'a..c', answers NULL.
        return part.empty() ? SqlValue::Null() : SqlValue::Text(part);
    });
}

DBU_FUNCTION(GetDate) {
    Call(ctx, argc, argv, [](const Args&) { return SqlValue::Text(Now(false)); });
}

DBU_FUNCTION(GetUtcDate) {
    Call(ctx, argc, argv, [](const Args&) { return SqlValue::Text(Now(true)); });
}

DBU_FUNCTION(NewId) {
    Call(ctx, argc, argv, [](const Args&) {
        unsigned char bytes[16];
        sqlite3_randomness(sizeof bytes, bytes);
        // Sets the version and variant bits of a random (version 4) UUID: the high half of byte 6
        // becomes 4 and the top two bits of byte 8 become 10, so 0xA7 there turns into 0x47 and
        // 0xFF into 0xBF. The other 122 bits stay random.
        bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
        bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
        // Room for 32 hex digits, 4 hyphens and the terminating zero.
        char text[37];
        std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                      bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                      bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
        return SqlValue::Text(text);
    });
}

DBU_FUNCTION(Space) {
    Call(ctx, argc, argv, [](const Args& a) {
        if (a[0].isNull() || Integer(a[0]) < 0) return SqlValue::Null();
        // The cut at 8000 also bounds the memory that a huge argument could ask for.
        return SqlValue::Text(std::string(static_cast<std::size_t>(std::min<std::int64_t>(Integer(a[0]), 8000)), ' '));
    });
}

// A number as the math functions read it: text becomes a float, as the server converts it.
SqlValue MathOperand(const SqlValue& value) {
    // Integers pass unchanged, as the callers treat them apart from floats; NULL passes too, and
    // each caller answers it.
    if (value.type != SqlValue::Type::Text) return value;
    return ConvertValue(value, DataType{"float", std::nullopt, std::nullopt}, false);
}

// tsql_round_whole(x, direction): FLOOR (-1) and CEILING (1), an integer staying one.
DBU_FUNCTION(RoundWhole) {
    Call(ctx, argc, argv, [](const Args& a) {
        SqlValue x = MathOperand(a[0]);
        // A double cannot hold every 64-bit integer, so an integer is returned as it is instead of
        // going through floor or ceil.
        if (x.isNull() || x.type == SqlValue::Type::Integer) return x;
        // For -2.5, direction -1 gives -3 and direction 1 gives -2.
        return SqlValue::Float(Integer(a[1]) < 0 ? std::floor(x.real) : std::ceil(x.real));
    });
}

DBU_FUNCTION(Sign) {
    Call(ctx, argc, argv, [](const Args& a) {
        SqlValue x = MathOperand(a[0]);
        if (x.isNull()) return x;
        // The sign has the operand's kind: an integer for an integer, a float for a float.
        if (x.type == SqlValue::Type::Integer) return SqlValue::Int(x.integer > 0 ? 1 : x.integer < 0 ? -1 : 0);
        return SqlValue::Float(x.real > 0 ? 1.0 : x.real < 0 ? -1.0 : 0.0);
    });
}

DBU_FUNCTION(SquareRoot) {
    Call(ctx, argc, argv, [](const Args& a) {
        SqlValue x = MathOperand(a[0]);
        if (x.isNull()) return x;
        const double number = x.type == SqlValue::Type::Integer ? static_cast<double>(x.integer) : x.real;
        // Tested first because std::sqrt would return NaN for a negative number instead of raising
        // an error.
        if (number < 0) throw errors::InvalidFloatingPointOperation();
        return SqlValue::Float(std::sqrt(number));
    });
}

DBU_FUNCTION(IsNumeric) {
    Call(ctx, argc, argv, [](const Args& a) {
        // NULL answers 0 here, not NULL as in the functions around it.
        if (a[0].isNull()) return SqlValue::Int(0);
        if (a[0].type != SqlValue::Type::Text) return SqlValue::Int(1);
        return SqlValue::Int(ParseReal(a[0].text) ? 1 : 0);
    });
}

DBU_FUNCTION(Concat) {
    Call(ctx, argc, argv, [](const Args& a) {
        std::string result;
        // Text reads NULL as empty, so a NULL argument adds nothing and the result is never NULL.
        for (const SqlValue& v : a) result += Text(v);
        return SqlValue::Text(result);
    });
}

SqlValue LikeOf(const Args& a, bool caseSensitive) {
    // like(pattern, text [, escape]): SQLite's argument order for the LIKE operator
    if (a[0].isNull() || a[1].isNull()) return SqlValue::Null();
    std::optional<char> escape;
    if (a.size() > 2 && !a[2].isNull()) {
        const std::string e = Text(a[2]);
        // The size is in bytes, so an empty escape or a character outside ASCII is refused; a NULL
        // escape means none was given.
        if (e.size() != 1) throw errors::InvalidEscapeCharacter(e);
        escape = e[0];
    }
    return SqlValue::Int(LikeMatch(Text(a[0]), Text(a[1]), escape, caseSensitive) ? 1 : 0);
}

DBU_FUNCTION(Like) {
    Call(ctx, argc, argv, [](const Args& a) { return LikeOf(a, false); });
}

DBU_FUNCTION(LikeCaseSensitive) {
    Call(ctx, argc, argv, [](const Args& a) { return LikeOf(a, true); });
}

DBU_FUNCTION(ObjectId) {
    Call(ctx, argc, argv, [ctx](const Args& a) {
        if (a[0].isNull()) return SqlValue::Null();
        // A type left out is passed as the empty text, just like a NULL one.
        const auto id = Context(ctx)->ObjectId(Text(a[0]), a.size() > 1 ? Text(a[1]) : std::string());
        return id ? SqlValue::Int(*id) : SqlValue::Null();
    });
}

DBU_FUNCTION(ObjectName) {
    Call(ctx, argc, argv, [ctx](const Args& a) {
        return a[0].isNull() ? SqlValue::Null() : OptionalText(Context(ctx)->ObjectName(Integer(a[0])));
    });
}

DBU_FUNCTION(DbName) {
    Call(ctx, argc, argv, [ctx](const Args& a) {
        // Without an argument it names the session's database; a NULL id, or one the context does
        // not find, gives NULL.
        if (a.empty()) return SqlValue::Text(Context(ctx)->DatabaseName());
        return a[0].isNull() ? SqlValue::Null() : OptionalText(Context(ctx)->DatabaseNameById(Integer(a[0])));
    });
}

DBU_FUNCTION(DbId) {
    Call(ctx, argc, argv, [ctx](const Args& a) {
        const auto id = Context(ctx)->DatabaseId(a.empty() ? Context(ctx)->DatabaseName() : Text(a[0]));
        return id ? SqlValue::Int(*id) : SqlValue::Null();
    });
}

DBU_FUNCTION(SuserSname) {
    Call(ctx, argc, argv, [ctx](const Args&) { return SqlValue::Text(Context(ctx)->LoginName()); });
}

DBU_FUNCTION(UserName) {
    Call(ctx, argc, argv, [ctx](const Args&) { return SqlValue::Text(Context(ctx)->UserName()); });
}

DBU_FUNCTION(IsSrvRoleMember) {
    Call(ctx, argc, argv, [ctx](const Args& a) {
        if (a[0].isNull()) return SqlValue::Null();
        std::optional<std::string> login;
        if (a.size() > 1) {
            // A NULL login answers NULL, while a login left out goes on as nullopt and the context
            // decides whose membership is meant.
            if (a[1].isNull()) return SqlValue::Null();
            login = Text(a[1]);
        }
        const auto member = Context(ctx)->IsServerRoleMember(Text(a[0]), login);
        // The answer has three states: 1, 0, or NULL when the context returns no verdict.
        return member ? SqlValue::Int(*member ? 1 : 0) : SqlValue::Null();
    });
}

DBU_FUNCTION(IsMember) {
    Call(ctx, argc, argv, [ctx](const Args& a) {
        if (a[0].isNull()) return SqlValue::Null();
        const auto member = Context(ctx)->IsDatabaseRoleMember(Text(a[0]));
        return member ? SqlValue::Int(*member ? 1 : 0) : SqlValue::Null();
    });
}

DBU_FUNCTION(ServerProperty) {
    Call(ctx, argc, argv, [ctx](const Args& a) {
        return a[0].isNull() ? SqlValue::Null() : OptionalText(Context(ctx)->ServerProperty(Text(a[0])));
    });
}

DBU_FUNCTION(SchemaName) {
    Call(ctx, argc, argv, [ctx](const Args& a) {
        // Stays nullopt only for the call without an argument, so the context can tell it from a
        // given id.
        std::optional<long long> id;
        if (!a.empty()) {
            if (a[0].isNull()) return SqlValue::Null();
            id = Integer(a[0]);
        }
        return OptionalText(Context(ctx)->SchemaName(id));
    });
}

// One step of a LIKE pattern: each but % stands for exactly one character.
struct LikeStep {
    enum class Kind { AnyRun, AnyOne, Character, Set } kind = Kind::Character;
    char32_t character = 0;
    bool negated = false;
    // Both ends are included; a single character is stored as a pair of itself.
    std::vector<std::pair<char32_t, char32_t>> ranges;

    // Not for AnyRun: with its empty ranges the answer would be false, so LikeMatch handles that
    // kind before it calls this.
    bool Matches(char32_t c) const {
        if (kind == Kind::AnyOne) return true;
        if (kind == Kind::Character) return c == character;
        bool found = false;
        for (const auto& [low, high] : ranges) found = found || (c >= low && c <= high);
        // For [^a-c], 'b' is found and therefore fails, while 'x' is not found and matches.
        return found != negated;
    }
};

// The characters of a text, case folded unless case counts.
std::u32string Characters(const std::string& text, bool caseSensitive) {
    std::u32string characters;
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = server::NextCharacter(text, at);
        // Pattern and text must be folded alike, so that comparing code points ignores case; the
        // ends of a set's ranges are folded with the pattern.
        characters += caseSensitive ? c : server::FoldedCase(c);
    }
    return characters;
}

std::vector<LikeStep> LikeSteps(const std::u32string& p, std::optional<char32_t> escape) {
    std::vector<LikeStep> steps;
    for (std::size_t i = 0; i < p.size();) {
        LikeStep step;
        // An escape makes the next character literal: with escape '!', the pattern '!%' is one
        // step for a percent sign. As the pattern's last character it has nothing to escape and
        // goes on to the tests below.
        if (escape && p[i] == *escape && i + 1 < p.size()) {
            step.character = p[i + 1];
            i += 2;
        } else if (p[i] == U'%') {
            // Several % in a row match what one does, so they become a single step.
            step.kind = LikeStep::Kind::AnyRun;
            while (i < p.size() && p[i] == U'%') ++i;
        } else if (p[i] == U'_') {
            step.kind = LikeStep::Kind::AnyOne;
            ++i;
        } else if (const std::size_t close = p.find(U']', i + 2); p[i] == U'[' && close != std::u32string::npos) {
            // The search for ] starts two places after the [, so a ] directly behind the [ belongs
            // to the set: '[]a]' holds ']' and 'a'. Without a closing ] the [ is an ordinary
            // character.
            step.kind = LikeStep::Kind::Set;
            std::size_t k = i + 1;
            step.negated = p[k] == U'^';
            if (step.negated) ++k;
            while (k < close) {
                // A range needs a character on both sides of the hyphen before the closing
                // bracket: 'a-z' is one pair, while in 'a-' the hyphen is a member itself.
                if (k + 2 < close && p[k + 1] == U'-') {
                    step.ranges.emplace_back(p[k], p[k + 2]);
                    k += 3;
                } else {
                    step.ranges.emplace_back(p[k], p[k]);
                    ++k;
                }
            }
            i = close + 1;
        } else {
            step.character = p[i++];
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

}  // namespace

bool LikeMatch(const std::string& pattern, const std::string& text, std::optional<char> escape, bool caseSensitive) {
    std::optional<char32_t> escapeCharacter;
    if (escape) {
        // char may be signed, and a byte above 127 would then widen to a huge code point. The
        // pattern is folded before it is split into steps, so the escape is folded too; otherwise
        // an escape 'X' would miss the 'x' it became.
        const char32_t c = static_cast<unsigned char>(*escape);
        escapeCharacter = caseSensitive ? c : server::FoldedCase(c);
    }
    const std::vector<LikeStep> steps = LikeSteps(Characters(pattern, caseSensitive), escapeCharacter);
    const std::u32string t = Characters(text, caseSensitive);
    // every step but % takes one character: going back to the last % is enough
    std::size_t si = 0;
    std::size_t ti = 0;
    // lastRun is the last % passed, and runEnd is the place in the text where that % ends for now.
    std::optional<std::size_t> lastRun;
    std::size_t runEnd = 0;
    while (ti < t.size()) {
        if (si < steps.size() && steps[si].kind == LikeStep::Kind::AnyRun) {
            // The % takes nothing at first and grows only when what follows it fails.
            lastRun = si++;
            runEnd = ti;
        } else if (si < steps.size() && steps[si].Matches(t[ti])) {
            ++si;
            ++ti;
        } else if (lastRun) {
            // Lets the % take one more character and tries again behind it. For '%ab' on 'aab',
            // 'a' fits at 0 but 'b' fails at 1, so matching restarts at 1, where 'ab' fits.
            si = *lastRun + 1;
            ti = ++runEnd;
        } else {
            return false;
        }
    }
    while (si < steps.size() && steps[si].kind == LikeStep::Kind::AnyRun) ++si;
    // The text is used up, so only % steps, which can match nothing, may be left over; another
    // step would still need a character.
    return si == steps.size();
}

// SQLite keeps the bare context pointer and gets no destructor for it, so context must outlive the
// functions registered here.
void RegisterFunctions(sqlite3* db, FunctionContext* context) {
    struct Entry {
        const char* name;
        // -1 takes any number of arguments; otherwise SQLite chooses by the exact count, so a
        // function with optional arguments needs one entry for each count.
        int args;
        void (*function)(sqlite3_context*, int, sqlite3_value**);
        // True lets SQLite reuse a result for equal arguments within a statement. The clock, NewId
        // and the context lookups say false, since their answers can differ between calls.
        bool deterministic;
        bool needsContext;
    };
    // The two "like" entries replace SQLite's own function, so the LIKE operator, without and with
    // ESCAPE, runs through Like.
    static constexpr Entry kEntries[] = {
        {"tsql_convert", 4, Convert, true, false},
        {"tsql_convert", 5, Convert, true, false},
        {"tsql_convert", 8, Convert, true, false},
        {"tsql_store", 8, Store, true, false},
        {"tsql_store", 9, Store, true, false},
        {"tsql_len", 1, Len, true, false},
        {"tsql_datalength", 1, DataLength, true, false},
        {"tsql_datalength", 2, DataLength, true, false},
        {"tsql_left", 2, Left, true, false},
        {"tsql_right", 2, Right, true, false},
        {"tsql_substring", 3, Substring, true, false},
        {"tsql_parsename", 2, ParseName, true, false},
        {"tsql_getdate", 0, GetDate, false, false},
        {"tsql_getutcdate", 0, GetUtcDate, false, false},
        {"tsql_newid", 0, NewId, false, false},
        {"tsql_space", 1, Space, true, false},
        {"tsql_isnumeric", 1, IsNumeric, true, false},
        {"tsql_round_whole", 2, RoundWhole, true, false},
        {"tsql_sign", 1, Sign, true, false},
        {"tsql_sqrt", 1, SquareRoot, true, false},
        {"tsql_concat", -1, Concat, true, false},
        {"like", 2, Like, true, false},
        {"like", 3, Like, true, false},
        {"tsql_like_cs", 2, LikeCaseSensitive, true, false},
        {"tsql_like_cs", 3, LikeCaseSensitive, true, false},
        {"tsql_object_id", 1, ObjectId, false, true},
        {"tsql_object_id", 2, ObjectId, false, true},
        {"tsql_object_name", 1, ObjectName, false, true},
        {"tsql_db_name", 0, DbName, false, true},
        {"tsql_db_name", 1, DbName, false, true},
        {"tsql_db_id", 0, DbId, false, true},
        {"tsql_db_id", 1, DbId, false, true},
        {"tsql_suser_sname", 0, SuserSname, false, true},
        {"tsql_user_name", 0, UserName, false, true},
        {"tsql_is_srvrolemember", 1, IsSrvRoleMember, false, true},
        {"tsql_is_srvrolemember", 2, IsSrvRoleMember, false, true},
        {"tsql_is_member", 1, IsMember, false, true},
        {"tsql_serverproperty", 1, ServerProperty, false, true},
        {"tsql_schema_name", 0, SchemaName, false, true},
        {"tsql_schema_name", 1, SchemaName, false, true},
    };
    for (const Entry& entry : kEntries) {
        if (entry.needsContext && !context) continue;
        // every function may read the session's options (CONVERT reads SET DATEFORMAT)
        RegisterFunction(db, entry.name, entry.args, entry.function, context, entry.deterministic);
    }
    RegisterStringFunctions(db);
    // Catalog functions are left out without a context, while the date functions are registered
    // even with a null one.
    if (context) RegisterCatalogFunctions(db, context);
    RegisterDateFunctions(db, context);
    RegisterCollations(db);
    RegisterKeyNote(db);
}

}  // namespace sqlstore::local::tsql
