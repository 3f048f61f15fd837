#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "libs/sqlstore/local/tsql/types/SqlValue.h"

namespace sqlstore::local::tsql {

struct DateTimeParts {
    int year = 1900, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    bool belowMillisecond = false;  // the text gave non-zero digits past the millisecond
};

enum class DateKind { DateTime, SmallDateTime, DateTime2, Date, Time };
DateKind DateKindOf(std::string_view typeName);

// A value read as a date for the date functions: our normalised 'YYYY-MM-DD' text is a
// date and 'hh:mm:ss.fff' a time; any other text is read as datetime under dateFormat.
struct DateValue {
    DateTimeParts parts;
    DateKind kind = DateKind::DateTime;
};
DateValue ReadDateValue(const SqlValue& value, std::string_view dateFormat);

// Milliseconds and days since 1970-01-01 (proleptic Gregorian), and back.
std::int64_t DateTimeMillis(const DateTimeParts& parts);
DateTimeParts DateTimeFromMillis(std::int64_t millis);
std::int64_t DateTimeDays(const DateTimeParts& parts);
int DaysOfMonth(int year, int month);
// The parts rounded to the type's precision, or nullopt when out of its range.
std::optional<DateTimeParts> FitDateTime(const DateTimeParts& parts, DateKind kind);
// The normalised text of a value of that kind.
std::string FormatDateTime(const DateTimeParts& parts, DateKind kind);

// A value converted to one of T-SQL's date and time types (datetime, smalldatetime,
// datetime2, date, time), as normalised text that sorts and compares as the date does:
// 'YYYY-MM-DD hh:mm:ss.fff', 'YYYY-MM-DD' for date, 'hh:mm:ss.fff' for time.
// dateFormat is the session's SET DATEFORMAT order ("mdy", "dmy", "ymd", ...); it decides
// how numeric dates are read, except for the ISO forms 'YYYYMMDD' and 'YYYY-MM-DDThh:mm:ss'.
// Throws engine::EngineError with T-SQL's message for a text that is no date or is out of range.
// precision: the digits after the seconds' point datetime2 and time keep (7 when not declared);
// this engine keeps a time to the millisecond, so text with finer digits that the type would
// keep is refused as not supported rather than cut.
SqlValue ConvertToDateTime(const SqlValue& value, std::string_view typeName, std::string_view dateFormat,
                           int precision = 7);

}  // namespace sqlstore::local::tsql
