/*
 * Reads, rounds and formats T-SQL's date and time values. ConvertToDateTime is the main path: text
 * is parsed into parts by ReadText, or a number is counted as days, then the parts become
 * milliseconds since 1970, are rounded to the type's precision, checked against its range and
 * written as text of fixed width. ReadDateValue turns values back into parts for date functions,
 * using the shape of that text to tell a date or a time from the rest. FitDateTime applies the
 * same rounding and range to computed parts, but returns nullopt where the conversion throws. No
 * state is kept between calls; the session's date order comes in as an argument.
 */
#include "libs/sqlstore/local/tsql/types/DateTime.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "libs/apputil/CaseInsensitive.h"
#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"

namespace sqlstore::local::tsql {

namespace {

constexpr std::int64_t kMillisPerDay = 86'400'000;

using Parts = DateTimeParts;
using Kind = DateKind;

[[noreturn]] void NotADate() {
    throw errors::DateConversionFailed();
}

[[noreturn]] void OutOfRange(Kind kind, std::string_view typeName) {
    // The two legacy types name the range; the newer ones fail as for any bad text.
    if (kind != Kind::DateTime && kind != Kind::SmallDateTime) NotADate();
    throw errors::DateOutOfRange(typeName);
}

// Empty text is not a number, which is what rejects the missing field in '1//2020'. The cast is
// needed because isdigit is undefined for negative char values.
bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char ch : text)
        if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
    return true;
}

// Expects checked digits and does not guard against overflow; callers pass at most four digits.
int Number(std::string_view digits) {
    int value = 0;
    for (char ch : digits) value = value * 10 + (ch - '0');
    return value;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Runs one step beyond the end to add the last field. Empty fields are kept, so callers can
    // count the fields and refuse the empty ones.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// '49' is 2049 and '50' is 1950; three digits are refused.
int FullYear(std::string_view digits) {
    if (digits.size() == 4) return Number(digits);
    if (digits.size() <= 2) {
        // two-digit year cutoff 2049, as the server's default
        const int year = Number(digits);
        return year < 50 ? 2000 + year : 1900 + year;
    }
    NotADate();
}

// 'YYYYMMDD', 'YYMMDD', 'YYYY', or three numbers joined by '/', '-' or '.' in the
// session's order.
void ReadDate(std::string_view text, std::string_view order, Kind kind, Parts& parts) {
    if (AllDigits(text)) {
        if (text.size() == 8) {
            parts.year = Number(text.substr(0, 4));
            parts.month = Number(text.substr(4, 2));
            parts.day = Number(text.substr(6, 2));
        } else if (text.size() == 6) {
            parts.year = FullYear(text.substr(0, 2));
            parts.month = Number(text.substr(2, 2));
            parts.day = Number(text.substr(4, 2));
        } else if (text.size() == 4) {
            // A year alone leaves month and day at their defaults, so '2020' is 2020-01-01.
            parts.year = Number(text);
        } else {
            NotADate();
        }
        return;
    }
    const auto separator = text.find_first_of("/-.");
    if (separator == std::string_view::npos) NotADate();
    // The first separator found splits the whole text, so a mixture such as '1/2-2020' gives two
    // fields and is refused.
    const std::vector<std::string_view> fields = Split(text, text[separator]);
    if (fields.size() != 3) NotADate();
    for (const auto& field : fields)
        if (!AllDigits(field) || field.size() > 4) NotADate();
    const bool dayBeforeMonth = order.find('d') < order.find('m');
    if (fields[0].size() == 4) {
        // Year first. datetime and smalldatetime still take the order of day and month from
        // the session; the newer types read it as ISO.
        parts.year = Number(fields[0]);
        // With the order 'dmy', '2020-05-06' is 5 June as a datetime but 6 May as a datetime2.
        const bool swap = dayBeforeMonth && (kind == Kind::DateTime || kind == Kind::SmallDateTime);
        parts.month = Number(fields[swap ? 2 : 1]);
        parts.day = Number(fields[swap ? 1 : 2]);
        if (fields[1].size() > 2 || fields[2].size() > 2) NotADate();
        return;
    }
    // The order is walked in step with the fields, so it needs exactly three letters. '05/06/20'
    // is 2020-05-06 under 'mdy' and 2005-06-20 under 'ymd'.
    if (order.size() != 3) NotADate();
    for (std::size_t i = 0; i < 3; ++i) {
        switch (order[i]) {
            case 'y':
                parts.year = FullYear(fields[i]);
                break;
            case 'm':
                if (fields[i].size() > 2) NotADate();
                parts.month = Number(fields[i]);
                break;
            default:
                if (fields[i].size() > 2) NotADate();
                parts.day = Number(fields[i]);
                break;
        }
    }
}

// hh:mm[:ss[.fff]] with an optional AM/PM (attached or as its own word).
void ReadTime(std::string_view text, std::string_view meridiem, Parts& parts) {
    // Looks for an attached marker only when the caller found none as a separate word: '10:30PM'
    // becomes '10:30' with PM.
    if (meridiem.empty() && text.size() > 2) {
        const std::string tail(text.substr(text.size() - 2));
        if (apputil::EqualsNoCase(tail, "AM") || apputil::EqualsNoCase(tail, "PM")) {
            meridiem = text.substr(text.size() - 2);
            text.remove_suffix(2);
        }
    }
    std::string_view fraction;
    // The fraction is taken off before the split at ':', so the seconds field holds digits only. A
    // dot with nothing after it is refused.
    if (const auto dot = text.find('.'); dot != std::string_view::npos) {
        fraction = text.substr(dot + 1);
        text = text.substr(0, dot);
        if (!AllDigits(fraction)) NotADate();
    }
    const std::vector<std::string_view> fields = Split(text, ':');
    // A fraction belongs to seconds, so '10:30.5' is refused.
    if (fields.size() < 2 || fields.size() > 3 || (fields.size() == 2 && !fraction.empty())) NotADate();
    for (const auto& field : fields)
        if (!AllDigits(field) || field.size() > 2) NotADate();
    parts.hour = Number(fields[0]);
    parts.minute = Number(fields[1]);
    parts.second = fields.size() == 3 ? Number(fields[2]) : 0;
    // milliseconds, rounded from the digits given
    double millis = 0, scale = 100;
    // Each digit is worth a tenth of the one before: '.1234567' adds up to 123.4567 and rounds to
    // 123, with belowMillisecond set. Digits after the seventh are ignored.
    for (std::size_t i = 0; i < fraction.size() && i < 7; ++i, scale /= 10) {
        millis += (fraction[i] - '0') * scale;
        if (i >= 3 && fraction[i] != '0') parts.belowMillisecond = true;
    }
    // May give 1000, as for '.9996'; ToMillis then carries it into the next second.
    parts.millisecond = static_cast<int>(std::llround(millis));
    if (!meridiem.empty()) {
        if (parts.hour < 1 || parts.hour > 12) NotADate();
        const bool pm = apputil::EqualsNoCase(std::string(meridiem), "PM");
        // The remainder makes 12 AM hour 0 and 12 PM hour 12, while 1 PM becomes 13.
        parts.hour = parts.hour % 12 + (pm ? 12 : 0);
    }
}

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must already be within 1 to 12, as it indexes the table.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t DaysFromCivil(int y, int m, int d) {
    // The year is counted from March, which puts the leap day at its end, so January and February
    // belong to the year before.
    y -= m <= 2;
    // An era is 400 years or 146097 days, after which the calendar repeats. The adjustment makes
    // the division round down for negative years as well.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day number of 1970-01-01 counted from 0000-03-01. For that date the era is 4,
    // the year in it 369 and the day in the year 306, so 584388 + 135080 - 719468 is 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, Parts& parts) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // The corrections take out the leap days, so that dividing by 365 gives the year within the
    // era. Day 0 has doe 135080, hence 134991 / 365 = 369.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // The inverse of the month formula in DaysFromCivil, with March as 0; both must change
    // together.
    const std::int64_t mp = (5 * doy + 2) / 153;
    parts.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    parts.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    parts.year = static_cast<int>(yoe + era * 400 + (parts.month <= 2));
}

// Plain sums, so a field beyond its usual range carries over into the next one.
std::int64_t ToMillis(const Parts& parts) {
    return DaysFromCivil(parts.year, parts.month, parts.day) * kMillisPerDay +
           ((parts.hour * 60 + parts.minute) * 60 + parts.second) * std::int64_t{1000} + parts.millisecond;
}

Parts FromMillis(std::int64_t millis) {
    Parts parts;
    std::int64_t days = millis / kMillisPerDay;
    std::int64_t rest = millis % kMillisPerDay;
    // Division truncates towards zero, so times before 1970 leave a negative rest. -1 becomes day
    // -1 with 86399999 left, which is 1969-12-31 23:59:59.999.
    if (rest < 0) rest += kMillisPerDay, --days;
    CivilFromDays(days, parts);
    parts.millisecond = static_cast<int>(rest % 1000);
    parts.second = static_cast<int>(rest / 1000 % 60);
    parts.minute = static_cast<int>(rest / 60000 % 60);
    parts.hour = static_cast<int>(rest / 3600000);
    return parts;
}

// The precision of the type: datetime keeps 1/300 s, smalldatetime whole minutes.
std::int64_t RoundToType(std::int64_t millis, Kind kind) {
    if (kind == Kind::SmallDateTime) {
        const std::int64_t minutes = static_cast<std::int64_t>(std::llround(static_cast<double>(millis) / 60000.0));
        return minutes * 60000;
    }
    if (kind == Kind::DateTime) {
        // Rounds down to the second before 1970 too: -1500 gives second -2 with 500 ms in it, so
        // the ticks are counted forward from a whole second.
        const std::int64_t seconds = millis / 1000 - (millis % 1000 < 0 ? 1 : 0);
        const std::int64_t inSecond = millis - seconds * 1000;
        // One millisecond is 0.3 ticks. 4 ms is 1.2 ticks, rounds to 1 and comes back as 3 ms; 999
        // ms rounds to 300 ticks and so to the next full second.
        const std::int64_t ticks = std::llround(static_cast<double>(inSecond) * 0.3);
        return seconds * 1000 + std::llround(static_cast<double>(ticks) / 0.3);
    }
    return millis;
}

void CheckRange(const Parts& parts, Kind kind, std::string_view typeName) {
    const int low = kind == Kind::DateTime ? 1753 : kind == Kind::SmallDateTime ? 1900 : 1;
    const int high = kind == Kind::SmallDateTime ? 2079 : 9999;
    if (parts.year < low || parts.year > high || (kind == Kind::SmallDateTime && parts.year == 2079 && parts.month > 6))
        OutOfRange(kind, typeName);
}

// The widths are fixed: ReadDateValue recognises a date by its 10 characters and a time by its 12,
// so a change here must be made there too.
std::string Format(const Parts& parts, Kind kind) {
    char buffer[64];
    if (kind == Kind::Date)
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", parts.year, parts.month, parts.day);
    else if (kind == Kind::Time)
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", parts.hour, parts.minute, parts.second,
                      parts.millisecond);
    else
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", parts.year, parts.month, parts.day,
                      parts.hour, parts.minute, parts.second, parts.millisecond);
    return buffer;
}

bool IsMeridiem(std::string_view word) {
    return apputil::EqualsNoCase(std::string(word), "AM") || apputil::EqualsNoCase(std::string(word), "PM");
}

// Splits the text at white space, then takes a date, a time, or a date followed by a time, with AM
// or PM allowed as a last word. Whatever the text leaves out keeps the defaults of Parts.
Parts ReadText(std::string_view text, std::string_view order, Kind kind, std::string_view typeName) {
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < text.size();) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        const std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    Parts parts;
    if (words.empty()) return parts;  // '' is 1900-01-01 00:00
    // ISO 8601: YYYY-MM-DDThh:mm:ss[.fff], whatever the session's order
    if (words.size() == 1 && words[0].size() > 11 && words[0][10] == 'T' && words[0][4] == '-' && words[0][7] == '-') {
        // The length test before this makes the fixed positions valid to read. The date is read by
        // position, so the session's order has no say.
        const std::string_view date = words[0].substr(0, 10);
        if (!AllDigits(date.substr(0, 4)) || !AllDigits(date.substr(5, 2)) || !AllDigits(date.substr(8, 2))) NotADate();
        parts.year = Number(date.substr(0, 4));
        parts.month = Number(date.substr(5, 2));
        parts.day = Number(date.substr(8, 2));
        ReadTime(words[0].substr(11), {}, parts);
    } else {
        std::size_t next = 0;
        // A first word with a colon is a time, so '10:30 PM' has no date part and next stays 0.
        if (words[0].find(':') == std::string_view::npos && !IsMeridiem(words[0]))
            ReadDate(words[next++], order, kind, parts);
        if (next < words.size()) {
            std::string_view meridiem;
            // After the date only a time, or a time and its marker, may follow; further words are
            // refused.
            if (words.size() == next + 2 && IsMeridiem(words[next + 1]))
                meridiem = words[next + 1];
            else if (words.size() != next + 1)
                NotADate();
            ReadTime(words[next], meridiem, parts);
        }
    }
    // The month is tested before DaysInMonth is called, which keeps its table index valid.
    // 2021-02-29 fails here, with the error that suits the type.
    if (parts.month < 1 || parts.month > 12 || parts.day < 1 || parts.day > DaysInMonth(parts.year, parts.month))
        OutOfRange(kind, typeName);
    if (parts.hour > 23 || parts.minute > 59 || parts.second > 59) NotADate();
    return parts;
}

}  // namespace

// Names not listed, datetime among them, are treated as datetime, so callers must know that the
// name is a date type.
DateKind DateKindOf(std::string_view name) {
    if (apputil::EqualsNoCase(std::string(name), "smalldatetime")) return Kind::SmallDateTime;
    if (apputil::EqualsNoCase(std::string(name), "datetime2")) return Kind::DateTime2;
    if (apputil::EqualsNoCase(std::string(name), "date")) return Kind::Date;
    if (apputil::EqualsNoCase(std::string(name), "time")) return Kind::Time;
    return Kind::DateTime;
}

std::int64_t DateTimeMillis(const DateTimeParts& parts) {
    return ToMillis(parts);
}

DateTimeParts DateTimeFromMillis(std::int64_t millis) {
    return FromMillis(millis);
}

std::int64_t DateTimeDays(const DateTimeParts& parts) {
    return DaysFromCivil(parts.year, parts.month, parts.day);
}

int DaysOfMonth(int year, int month) {
    return DaysInMonth(year, month);
}

std::string FormatDateTime(const DateTimeParts& parts, DateKind kind) {
    return Format(parts, kind);
}

std::optional<DateTimeParts> FitDateTime(const DateTimeParts& parts, DateKind kind) {
    // Rounded before the range check, as in ConvertToDateTime, because rounding can carry a value
    // into the next year.
    const Parts rounded = FromMillis(RoundToType(ToMillis(parts), kind));
    const int low = kind == Kind::DateTime ? 1753 : kind == Kind::SmallDateTime ? 1900 : 1;
    const int high = kind == Kind::SmallDateTime ? 2079 : 9999;
    if (rounded.year < low || rounded.year > high ||
        (kind == Kind::SmallDateTime && rounded.year == 2079 && rounded.month > 6))
        return std::nullopt;
    return rounded;
}

DateValue ReadDateValue(const SqlValue& value, std::string_view dateFormat) {
    // Our own stored forms keep their type: 'YYYY-MM-DD' a date, 'hh:mm:ss.fff' a time.
    const std::string_view text =
        value.type == SqlValue::Type::Text ? std::string_view(value.text) : std::string_view();
    DateKind kind = Kind::DateTime;
    if (text.size() == 10 && text[4] == '-' && text[7] == '-' && AllDigits(text.substr(0, 4)))
        kind = Kind::Date;
    else if (text.size() == 12 && text[2] == ':' && text[5] == ':' && text[8] == '.')
        kind = Kind::Time;
    // A stored time is parsed directly, since converting it to datetime would round it to 1/300 s.
    if (kind == Kind::Time) {
        Parts parts;
        ReadTime(text, {}, parts);
        return {parts, kind};
    }
    const SqlValue converted = ConvertToDateTime(value, kind == Kind::Date ? "date" : "datetime", dateFormat);
    Parts parts;
    // The converted text is in Format's own layout, so it is read as 'ymd' whatever the session's
    // order is.
    if (kind == Kind::Date)
        parts = ReadText(converted.text, "ymd", Kind::Date, "date");
    else
        parts = ReadText(converted.text, "ymd", Kind::DateTime2, "datetime2");
    return {parts, kind};
}

SqlValue ConvertToDateTime(const SqlValue& value, std::string_view typeName, std::string_view dateFormat,
                           int precision) {
    if (value.isNull()) return value;
    const Kind kind = DateKindOf(typeName);
    Parts parts;
    if (value.type == SqlValue::Type::Text) {
        parts = ReadText(value.text, dateFormat, kind, typeName);
    } else {
        // A number is days since 1900-01-01, for the two legacy types only.
        if (kind != Kind::DateTime && kind != Kind::SmallDateTime)
            throw errors::ExplicitConversionNotAllowed(value.type == SqlValue::Type::Integer ? "int" : "float",
                                                       typeName);
        const double days = value.type == SqlValue::Type::Integer ? static_cast<double>(value.integer) : value.real;
        // Written as a negated comparison so that NaN is refused too. The limit also keeps the
        // product below well within 64 bits; CheckRange does the exact test later.
        if (!(std::fabs(days) < 3.0e6)) OutOfRange(kind, typeName);
        const Parts base;
        // Counted from the default date: 1.5 is 1900-01-02 12:00, and -1 is 1899-12-31, which
        // datetime accepts and smalldatetime refuses.
        parts = FromMillis(ToMillis(base) + std::llround(days * static_cast<double>(kMillisPerDay)));
    }
    const bool fine = kind == Kind::DateTime2 || kind == Kind::Time;
    // Storage ends at the millisecond, so a type that could hold more digits fails rather than
    // lose them silently. '.1230000' passes, because its further digits are zeros.
    if (fine && parts.belowMillisecond && precision > 3)
        throw errors::NotSupported("A " + std::string(typeName) + " value finer than a millisecond");
    std::int64_t millis = RoundToType(ToMillis(parts), kind);
    // Precision 0, 1 or 2 rounds to 1000, 100 or 10 ms: .267 at precision 1 becomes .300.
    if (fine && precision < 3) {
        const std::int64_t unit = precision == 0 ? 1000 : precision == 1 ? 100 : 10;
        millis =
            static_cast<std::int64_t>(std::llround(static_cast<double>(millis) / static_cast<double>(unit))) * unit;
    }
    parts = FromMillis(millis);
    // Checked after rounding: the datetime 9999-12-31 23:59:59.999 rounds up to the year 10000 and
    // must be refused, as Format has room for four digits of year.
    CheckRange(parts, kind, typeName);
    return SqlValue::Text(Format(parts, kind));
}

}  // namespace sqlstore::local::tsql
