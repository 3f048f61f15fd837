/*
 * Implements T-SQL date arithmetic, date parts and CONVERT's date styles over values kept as text.
 * The SQL functions read their arguments into DateTimeParts under the session's date order, check
 * that the part suits the value's kind, and compute on days or milliseconds counted from 1970.
 * Parts are compared by the lower-case names that CanonicalDatePart yields, so abbreviations have
 * to be resolved before these functions see them. FormatDateStyle is a separate path for
 * conversions to text: it recognises the stored forms by shape and lays them out with StyleText.
 */
#include "libs/sqlstore/local/tsql/functions/DateFunctions.h"

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <limits>
#include <vector>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"
#include "libs/sqlstore/local/tsql/types/DateTime.h"
#include "libs/sqlstore/local/tsql/functions/FunctionCall.h"
#include "libs/sqlstore/local/tsql/functions/Functions.h"
#include "libs/sqlstore/local/tsql/types/TextCase.h"

namespace sqlstore::local::tsql {

namespace {

constexpr std::int64_t kMillisPerDay = 86'400'000;

// Indexed by month - 1; ShortMonth cuts its three-letter names from these.
constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
// Sunday comes first to match DayOfWeek's numbering.
constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

const char* KindName(DateKind kind) {
    switch (kind) {
        case DateKind::DateTime:
            return "datetime";
        case DateKind::SmallDateTime:
            return "smalldatetime";
        case DateKind::DateTime2:
            return "datetime2";
        case DateKind::Date:
            return "date";
        case DateKind::Time:
            return "time";
    }
    // Reached only by a value outside the enumeration; the function still has to return a name.
    return "datetime";
}

bool IsDatePortion(const std::string& part) {
    return part == "year" || part == "quarter" || part == "month" || part == "dayofyear" || part == "day" ||
           part == "week" || part == "weekday" || part == "iso_week";
}

[[noreturn]] void PartNotSupported(const std::string& part, const char* function, DateKind kind) {
    throw errors::DatepartNotSupported(part, function, KindName(kind));
}

// A time refuses calendar parts and a date refuses clock parts. DATEDIFF is the exception for
// dates: two dates one day apart are 24 hours apart, while DATEPART of an hour from a date is an
// error.
void CheckPart(const std::string& part, const char* function, DateKind kind) {
    if (part == "tzoffset") throw errors::NotSupported("The datepart tzoffset");
    if (kind == DateKind::Time && IsDatePortion(part)) PartNotSupported(part, function, kind);
    // Wrapped in std::string so that the characters are compared and not the pointers.
    if (kind == DateKind::Date && !IsDatePortion(part) && std::string(function) != "datediff")
        PartNotSupported(part, function, kind);
}

// C++ division rounds towards zero, which would merge the units on both sides of 1970.
// FloorDiv(-1, 1000) has quotient 0, a remainder and differing signs, so it gives -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// 0 for Sunday .. 6 for Saturday (1970-01-01 was a Thursday).
int DayOfWeek(const DateTimeParts& parts) {
    // The remainder of days + 4 by 7, kept non-negative by the floor. Day 0 gives 4, Thursday; day
    // -5 (1969-12-27) gives -1, whose floor is -1, so 7 - 5 + 4 = 6, Saturday.
    return static_cast<int>(FloorDiv(DateTimeDays(parts) + 4, 7) * -7 + DateTimeDays(parts) + 4);
}

int DayOfYear(const DateTimeParts& parts) {
    // Relies on a default DateTimeParts being 1 January at midnight; only the year is set. For 1
    // February the difference is 31, so the result is 32.
    DateTimeParts first;
    first.year = parts.year;
    return static_cast<int>(DateTimeDays(parts) - DateTimeDays(first)) + 1;
}

int IsoWeek(const DateTimeParts& parts) {
    // the week (Monday first) that holds this date's Thursday, counted in that Thursday's year
    const int isoDay = (DayOfWeek(parts) + 6) % 7;  // Monday 0
    // 2021-01-01 is a Friday, so isoDay is 4 and the Thursday is 2020-12-31. That is day 366 of
    // its year, and 365 / 7 + 1 gives week 53.
    const DateTimeParts thursday = DateTimeFromMillis((DateTimeDays(parts) - isoDay + 3) * kMillisPerDay);
    return (DayOfYear(thursday) - 1) / 7 + 1;
}

// Whatever no test matches is answered as iso_week at the end, so the name must be canonical and
// already past CheckPart.
std::int64_t PartOf(const std::string& part, const DateTimeParts& p) {
    if (part == "year") return p.year;
    if (part == "quarter") return (p.month - 1) / 3 + 1;
    if (part == "month") return p.month;
    if (part == "dayofyear") return DayOfYear(p);
    if (part == "day") return p.day;
    if (part == "week") {
        // SET DATEFIRST 7: weeks start on Sunday, week 1 holds 1 January
        DateTimeParts first;
        first.year = p.year;
        // The weekday of 1 January shifts the count. In 2021 that is Friday, 5: 2 January gives (1
        // + 5) / 7 + 1 = 1, and Sunday 3 January gives (2 + 5) / 7 + 1 = 2.
        return (DayOfYear(p) - 1 + DayOfWeek(first)) / 7 + 1;
    }
    if (part == "weekday") return DayOfWeek(p) + 1;
    if (part == "hour") return p.hour;
    if (part == "minute") return p.minute;
    if (part == "second") return p.second;
    if (part == "millisecond") return p.millisecond;
    // Values carry whole milliseconds, so finer parts are scaled up: .123 gives 123000
    // microseconds.
    if (part == "microsecond") return p.millisecond * std::int64_t{1000};
    if (part == "nanosecond") return p.millisecond * std::int64_t{1000000};
    return IsoWeek(p);
}

std::int64_t ToInt(const SqlValue& value) {
    const SqlValue converted = ConvertValue(value, DataType{"int", {}, {}}, false);
    return converted.integer;
}

DateTimeParts AddMonths(DateTimeParts parts, std::int64_t months) {
    // Months counted from year 0 make the carry plain division. 2024-01-31 plus one month is 24288
    // + 0 + 1 = 24289, which is year 2024, remainder 1, so February.
    const std::int64_t total = parts.year * std::int64_t{12} + (parts.month - 1) + months;
    // Checked before the division, since a negative total would leave a negative remainder and no
    // valid month. DateAdd turns the exception into its overflow error.
    if (total < 0 || total > 10000 * std::int64_t{12}) throw std::out_of_range("month");
    parts.year = static_cast<int>(total / 12);
    parts.month = static_cast<int>(total % 12) + 1;
    // A day the new month lacks becomes its last day: 31 January 2024 plus one month is 29
    // February.
    parts.day = std::min(parts.day, DaysOfMonth(parts.year, parts.month));
    return parts;
}

SqlValue DateAdd(const std::string& part, const SqlValue& number, const SqlValue& date, const std::string& format) {
    if (number.isNull() || date.isNull()) return SqlValue::Null();
    const DateValue value = ReadDateValue(date, format);
    CheckPart(part, "dateadd", value.kind);
    // The kinds datetime and smalldatetime refuse these parts outright; a date was already refused
    // by CheckPart, which leaves time and datetime2.
    if ((part == "microsecond" || part == "nanosecond") &&
        (value.kind == DateKind::DateTime || value.kind == DateKind::SmallDateTime))
        PartNotSupported(part, "dateadd", value.kind);
    const std::int64_t n = ToInt(number);
    // Declared to return SqlValue, though it always throws, so that it can be used in a return
    // statement.
    const auto overflow = [&]() -> SqlValue { throw errors::DateAddOverflow(KindName(value.kind)); };
    DateTimeParts result = value.parts;
    try {
        if (part == "year")
            result = AddMonths(result, n * 12);
        else if (part == "quarter")
            result = AddMonths(result, n * 3);
        else if (part == "month")
            result = AddMonths(result, n);
        else {
            // Stays 0 for microsecond and nanosecond, whose amounts are smaller than the
            // millisecond counted in and are divided below.
            std::int64_t unit = 0;
            // These three add whole days alike; the distinction matters only when a part is read.
            if (part == "dayofyear" || part == "day" || part == "weekday")
                unit = kMillisPerDay;
            else if (part == "week")
                unit = 7 * kMillisPerDay;
            else if (part == "hour")
                unit = 3'600'000;
            else if (part == "minute")
                unit = 60'000;
            else if (part == "second")
                unit = 1000;
            else if (part == "millisecond")
                unit = 1;
            const std::int64_t start = DateTimeMillis(result);
            // With n in int range the product fits 64 bits: even 2^31 weeks are about 1.3e18
            // milliseconds.
            std::int64_t millis = start + n * unit;
            // The division drops what is below a millisecond, towards zero: 1999 microseconds add
            // 1 ms and -999 add nothing.
            if (part == "microsecond")
                millis = start + n / 1000;
            else if (part == "nanosecond")
                millis = start + n / 1000000;
            // 23:30 plus one hour is 88,200,000 ms, and the remainder by a day is 1,800,000, or
            // 00:30. Adding a day before the second remainder lifts a negative one, so 00:30 minus
            // one hour is 23:30. The value's own day is then put back.
            if (value.kind == DateKind::Time) {
                // time wraps around midnight
                millis = ((millis % kMillisPerDay) + kMillisPerDay) % kMillisPerDay +
                         DateTimeDays(value.parts) * kMillisPerDay;
            }
            result = DateTimeFromMillis(millis);
        }
    } catch (const std::out_of_range&) {
        return overflow();
    }
    // A time is fitted as datetime2 because its parts still carry a day; its own kind returns only
    // for the output text. An empty result means the date lies outside the type's range.
    const auto fitted = FitDateTime(result, value.kind == DateKind::Time ? DateKind::DateTime2 : value.kind);
    if (!fitted) return overflow();
    return SqlValue::Text(FormatDateTime(*fitted, value.kind));
}

// Counts boundaries, not elapsed time: from 2023-12-31 to 2024-01-01 is 1 year, 1 quarter, 1 month
// and 1 day. An end before the start gives a negative count.
SqlValue DateDiff(const std::string& part, const SqlValue& start, const SqlValue& end, const std::string& format) {
    if (start.isNull() || end.isNull()) return SqlValue::Null();
    const DateValue a = ReadDateValue(start, format);
    const DateValue b = ReadDateValue(end, format);
    // Both sides are checked because their kinds may differ, such as a time against a datetime.
    CheckPart(part, "datediff", a.kind);
    CheckPart(part, "datediff", b.kind);
    const DateTimeParts& x = a.parts;
    const DateTimeParts& y = b.parts;
    // the number of boundaries of the part crossed between the two
    const std::int64_t days = DateTimeDays(y) - DateTimeDays(x);
    const std::int64_t millis = DateTimeMillis(y) - DateTimeMillis(x);
    // Numbers the unit a moment falls in, so subtracting two numbers counts the boundaries between
    // them: 10:59:59 to 11:00:00 is 1 hour. Flooring keeps this true before 1970.
    const auto truncated = [](const DateTimeParts& p, std::int64_t unit) { return FloorDiv(DateTimeMillis(p), unit); };
    // 128 bits, since ten thousand years in nanoseconds are about 3e20 and would overflow 64 bits
    // before the range check below could refuse them.
    __int128 result = 0;
    if (part == "year")
        result = y.year - x.year;
    else if (part == "quarter")
        result = (y.year * 4 + (y.month - 1) / 3) - (x.year * 4 + (x.month - 1) / 3);
    else if (part == "month")
        result = (y.year * 12 + y.month) - (x.year * 12 + x.month);
    else if (part == "dayofyear" || part == "day" || part == "weekday")
        result = days;
    else if (part == "week")
        result = FloorDiv(DateTimeDays(y) + 4, 7) - FloorDiv(DateTimeDays(x) + 4, 7);  // Sunday boundaries
    else if (part == "hour")
        result = truncated(y, 3'600'000) - truncated(x, 3'600'000);
    else if (part == "minute")
        result = truncated(y, 60'000) - truncated(x, 60'000);
    else if (part == "second")
        result = truncated(y, 1000) - truncated(x, 1000);
    else if (part == "millisecond")
        result = millis;
    else if (part == "microsecond")
        result = static_cast<__int128>(millis) * 1000;
    else if (part == "nanosecond")
        result = static_cast<__int128>(millis) * 1000000;
    else
        throw errors::NotADatediffOption(part);
    // The result is a T-SQL int, which limits fine parts to short spans: 2147 ms in nanoseconds
    // fits, 2148 ms is an error.
    if (result < std::numeric_limits<std::int32_t>::min() || result > std::numeric_limits<std::int32_t>::max())
        throw errors::DatediffOverflow();
    return SqlValue::Int(static_cast<std::int64_t>(result));
}

// The function name serves the error text, so YEAR of a time reports year and not datepart.
SqlValue DatePart(const std::string& part, const SqlValue& date, const std::string& format, const char* function) {
    if (date.isNull()) return SqlValue::Null();
    const DateValue value = ReadDateValue(date, format);
    CheckPart(part, function, value.kind);
    return SqlValue::Int(PartOf(part, value.parts));
}

SqlValue DateName(const std::string& part, const SqlValue& date, const std::string& format) {
    if (date.isNull()) return SqlValue::Null();
    const DateValue value = ReadDateValue(date, format);
    CheckPart(part, "datename", value.kind);
    // Month and weekday are the two parts with names, in English whatever the session; the others
    // give their number as text without padding.
    if (part == "month") return SqlValue::Text(kMonths[static_cast<std::size_t>(value.parts.month - 1)]);
    if (part == "weekday") return SqlValue::Text(kWeekdays[static_cast<std::size_t>(DayOfWeek(value.parts))]);
    return SqlValue::Text(std::to_string(PartOf(part, value.parts)));
}

std::string Format(sqlite3_context* ctx) {
    FunctionContext* context = static_cast<FunctionContext*>(sqlite3_user_data(ctx));
    // Without a context the date order falls back to month, day, year, so these functions can be
    // registered with a null one.
    return context ? context->DateFormat() : "mdy";
}

std::string PartArgument(const SqlValue& value) {
    return value.ToText().value_or("");
}

// The part arrives as ordinary text in the first argument, before the values it applies to.
DBU_FUNCTION(DateAddFunction) {
    CallFunction(ctx, argc, argv,
                 [ctx](const FunctionArgs& a) { return DateAdd(PartArgument(a[0]), a[1], a[2], Format(ctx)); });
}

DBU_FUNCTION(DateDiffFunction) {
    CallFunction(ctx, argc, argv,
                 [ctx](const FunctionArgs& a) { return DateDiff(PartArgument(a[0]), a[1], a[2], Format(ctx)); });
}

DBU_FUNCTION(DatePartFunction) {
    CallFunction(ctx, argc, argv,
                 [ctx](const FunctionArgs& a) { return DatePart(PartArgument(a[0]), a[1], Format(ctx), "datepart"); });
}

DBU_FUNCTION(DateNameFunction) {
    CallFunction(ctx, argc, argv,
                 [ctx](const FunctionArgs& a) { return DateName(PartArgument(a[0]), a[1], Format(ctx)); });
}

// YEAR, MONTH and DAY are DATEPART with a fixed part, so they share its NULL handling and its
// checks.
DBU_FUNCTION(YearFunction) {
    CallFunction(ctx, argc, argv, [ctx](const FunctionArgs& a) { return DatePart("year", a[0], Format(ctx), "year"); });
}

DBU_FUNCTION(MonthFunction) {
    CallFunction(ctx, argc, argv,
                 [ctx](const FunctionArgs& a) { return DatePart("month", a[0], Format(ctx), "month"); });
}

DBU_FUNCTION(DayFunction) {
    CallFunction(ctx, argc, argv, [ctx](const FunctionArgs& a) { return DatePart("day", a[0], Format(ctx), "day"); });
}

// ---- CONVERT styles ----

std::string Two(int n) {
    char buffer[8];
    // The remainder also shortens years: 2024 gives 24, 2005 gives 05.
    std::snprintf(buffer, sizeof buffer, "%02d", n % 100);
    return buffer;
}

std::string Pad(int n, int width) {
    char buffer[16];
    // The width is a minimum: Pad(7, 3) gives 007, and a longer number is not cut.
    std::snprintf(buffer, sizeof buffer, "%0*d", width, n);
    return buffer;
}

std::string Hour12(const DateTimeParts& p) {
    // Hours 0 and 12 both show as 12 and Meridiem tells them apart; 13 gives 1 with a leading
    // space to keep the width.
    const int hour = p.hour % 12 == 0 ? 12 : p.hour % 12;
    return (hour < 10 ? " " : "") + std::to_string(hour);
}

std::string Meridiem(const DateTimeParts& p) {
    return p.hour < 12 ? "AM" : "PM";
}

std::string ShortMonth(const DateTimeParts& p) {
    return std::string(kMonths[static_cast<std::size_t>(p.month - 1)]).substr(0, 3);
}

// Returns nothing for a style it does not know and leaves the error to FormatDateStyle. It formats
// the parts it is given and does not check whether the value really has a date or a time.
std::optional<std::string> StyleText(const DateTimeParts& p, long long style) {
    // In the paired styles, adding 100 asks for the four-digit year: 5 March 2024 is 03/05/24 in
    // style 1 and 03/05/2024 in style 101.
    const bool century = style >= 100;
    const std::string year = century ? Pad(p.year, 4) : Two(p.year);
    const std::string mm = Two(p.month), dd = Two(p.day);
    const std::string hms = Two(p.hour) + ":" + Two(p.minute) + ":" + Two(p.second);
    const std::string ms = Pad(p.millisecond, 3);
    // Padded with a space, unlike dd with its zero; the month-name styles 0 and 9 and their pairs
    // use it.
    const std::string day = (p.day < 10 ? " " : "") + std::to_string(p.day);
    switch (style) {
        // The year has four digits in style 0 too, so the two numbers give the same text.
        case 0:
        case 100:
            return ShortMonth(p) + " " + day + " " + Pad(p.year, 4) + " " + Hour12(p) + ":" + Two(p.minute) +
                   Meridiem(p);
        case 1:
        case 101:
            return mm + "/" + dd + "/" + year;
        case 2:
        case 102:
            return year + "." + mm + "." + dd;
        case 3:
        case 103:
            return dd + "/" + mm + "/" + year;
        case 4:
        case 104:
            return dd + "." + mm + "." + year;
        case 5:
        case 105:
            return dd + "-" + mm + "-" + year;
        case 6:
        case 106:
            return dd + " " + ShortMonth(p) + " " + year;
        case 7:
        case 107:
            return ShortMonth(p) + " " + dd + ", " + year;
        case 8:
        case 108:
        case 24:
            return hms;
        // Milliseconds follow a colon here, not a point, and the AM or PM mark comes straight
        // after them.
        case 9:
        case 109:
            return ShortMonth(p) + " " + day + " " + Pad(p.year, 4) + " " + Hour12(p) + ":" + Two(p.minute) + ":" +
                   Two(p.second) + ":" + ms + Meridiem(p);
        case 10:
        case 110:
            return mm + "-" + dd + "-" + year;
        case 11:
        case 111:
            return year + "/" + mm + "/" + dd;
        case 12:
        case 112:
            return year + mm + dd;
        case 13:
        case 113:
            return dd + " " + ShortMonth(p) + " " + Pad(p.year, 4) + " " + hms + ":" + ms;
        case 14:
        case 114:
            return hms + ":" + ms;
        // From here the numbers below 100 no longer imply a short year, except style 22: 20, 21,
        // 23 and 25 write four digits.
        case 20:
        case 120:
            return Pad(p.year, 4) + "-" + mm + "-" + dd + " " + hms;
        case 21:
        case 25:
        case 121:
            return Pad(p.year, 4) + "-" + mm + "-" + dd + " " + hms + "." + ms;
        case 22:
            return mm + "/" + dd + "/" + Two(p.year) + " " + Hour12(p) + ":" + Two(p.minute) + ":" + Two(p.second) +
                   " " + Meridiem(p);
        case 23:
            return Pad(p.year, 4) + "-" + mm + "-" + dd;
        // The fraction is left out when it is zero, so 14:07:09 ends at the seconds while
        // 14:07:09.120 keeps all three digits. Style 127 appends Z without shifting the time.
        case 126:
        case 127:
            return Pad(p.year, 4) + "-" + mm + "-" + dd + "T" + hms + (p.millisecond ? "." + ms : std::string()) +
                   (style == 127 ? "Z" : "");
        default:
            return std::nullopt;
    }
}

}  // namespace

// The canonical names are the strings that CheckPart, PartOf, DateAdd and DateDiff compare with,
// so a name changed here must change there too. An unknown word gives nothing.
std::optional<std::string> CanonicalDatePart(const std::string& word) {
    struct Entry {
        const char* name;
        const char* canonical;
    };
    // Some short forms are easily mistaken: m is month while mi and n are minute, y is dayofyear
    // while yy is year, and w is weekday while wk is week.
    static constexpr Entry kParts[] = {
        {"year", "year"},
        {"yy", "year"},
        {"yyyy", "year"},
        {"quarter", "quarter"},
        {"qq", "quarter"},
        {"q", "quarter"},
        {"month", "month"},
        {"mm", "month"},
        {"m", "month"},
        {"dayofyear", "dayofyear"},
        {"dy", "dayofyear"},
        {"y", "dayofyear"},
        {"day", "day"},
        {"dd", "day"},
        {"d", "day"},
        {"week", "week"},
        {"wk", "week"},
        {"ww", "week"},
        {"weekday", "weekday"},
        {"dw", "weekday"},
        {"w", "weekday"},
        {"hour", "hour"},
        {"hh", "hour"},
        {"minute", "minute"},
        {"mi", "minute"},
        {"n", "minute"},
        {"second", "second"},
        {"ss", "second"},
        {"s", "second"},
        {"millisecond", "millisecond"},
        {"ms", "millisecond"},
        {"microsecond", "microsecond"},
        {"mcs", "microsecond"},
        {"nanosecond", "nanosecond"},
        {"ns", "nanosecond"},
        {"iso_week", "iso_week"},
        {"isowk", "iso_week"},
        {"isoww", "iso_week"},
        {"tzoffset", "tzoffset"},
        {"tz", "tzoffset"},
    };
    // Lowered once, since the table is in lower case and T-SQL accepts date parts in any case.
    const std::string lower = Lower(word);
    for (const Entry& entry : kParts)
        if (lower == entry.name) return std::string(entry.canonical);
    return std::nullopt;
}

// An empty result means that the style does not apply and the value is no date to format here; an
// exception means that it does apply but cannot be honoured.
std::optional<SqlValue> FormatDateStyle(const SqlValue& value, const DataType& type, long long style) {
    const TypeFamily family = FamilyOf(type.name);
    if (value.type != SqlValue::Type::Text || (family != TypeFamily::FixedText && family != TypeFamily::VarText))
        return std::nullopt;
    // only our stored forms are dates; other text converts to text and the style means nothing
    const std::string& text = value.text;
    // Tells the forms apart by length and separators: 2024-03-05 14:07:09.120 has 23 characters,
    // 2024-03-05 has 10 and 14:07:09.120 has 12. The digits are left to ReadDateValue, whose
    // refusal also counts as not a date.
    const bool dateTime = text.size() == 23 && text[4] == '-' && text[10] == ' ' && text[13] == ':' && text[19] == '.';
    const bool date = text.size() == 10 && text[4] == '-' && text[7] == '-';
    const bool time = text.size() == 12 && text[2] == ':' && text[5] == ':' && text[8] == '.';
    if (!dateTime && !date && !time) return std::nullopt;
    DateValue parsed;
    try {
        // The stored forms put the year first, so the order is fixed and the session's date format
        // plays no part.
        parsed = ReadDateValue(value, "ymd");
    } catch (const engine::EngineError&) {
        return std::nullopt;
    }
    if (style == kDefaultStyle) {
        // only datetime and smalldatetime have a style of their own; the newer types stay ISO
        if (parsed.kind != DateKind::DateTime) return std::nullopt;
        style = 0;
    }
    std::optional<std::string> formatted = StyleText(parsed.parts, style);
    // Raised only once the value is known to be a date or time; other text has returned before
    // this, whatever its style.
    if (!formatted) throw errors::InvalidDateStyle(std::to_string(style));
    if (parsed.kind == DateKind::Date) {
        // a date has no time to show: the styles that are only a time give none
        const bool timeOnly = style == 8 || style == 108 || style == 24 || style == 14 || style == 114;
        if (timeOnly)
            throw errors::NotSupported("CONVERT style " + std::to_string(style) + " of a date without a time");
        // These styles start with the ISO date, so its ten characters are kept and the time behind
        // them is dropped: 2024-03-05T00:00:00 becomes 2024-03-05.
        if (style == 20 || style == 120 || style == 21 || style == 121 || style == 25 || style == 126 || style == 127)
            formatted = formatted->substr(0, 10);
    } else if (parsed.kind == DateKind::Time) {
        const bool timeOnly = style == 8 || style == 108 || style == 24 || style == 14 || style == 114;
        // The reverse of the rule for dates: a style that would print a date is refused, since a
        // time has none to show.
        if (!timeOnly) throw errors::NotSupported("CONVERT style " + std::to_string(style) + " of a time");
    }
    // A last conversion brings the formatted text to the requested text type.
    return ConvertValue(SqlValue::Text(*formatted), type, false);
}

// The argument counts registered here are what the wrappers rely on when they index their
// arguments. The context is kept as a plain pointer, so it must outlive the functions on this
// connection.
void RegisterDateFunctions(sqlite3* db, FunctionContext* context) {
    RegisterFunction(db, "tsql_dateadd", 3, DateAddFunction, context, true);
    RegisterFunction(db, "tsql_datediff", 3, DateDiffFunction, context, true);
    RegisterFunction(db, "tsql_datepart", 2, DatePartFunction, context, true);
    RegisterFunction(db, "tsql_datename", 2, DateNameFunction, context, true);
    RegisterFunction(db, "tsql_year", 1, YearFunction, context, true);
    RegisterFunction(db, "tsql_month", 1, MonthFunction, context, true);
    RegisterFunction(db, "tsql_day", 1, DayFunction, context, true);
}

}  // namespace sqlstore::local::tsql
