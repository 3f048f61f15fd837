#include "libs/sqlstore/local/tsql/types/TypedText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "libs/sqlstore/local/tsql/types/TypeRules.h"
#include "libs/sqlstore/local/tsql/types/TextCase.h"

namespace sqlstore::local::tsql {

namespace {

// The digits of a decimal text ("-12.345") rounded half away from zero to scale places.
std::string RoundDigits(std::string text, int scale) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.erase(0, 1);
    auto point = text.find('.');
    std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    const auto keep = static_cast<std::size_t>(scale);
    bool up = fraction.size() > keep && fraction[keep] >= '5';
    fraction.resize(keep, '0');
    std::string digits = whole + fraction;
    for (auto it = digits.rbegin(); up && it != digits.rend(); ++it) {
        if (*it == '9') {
            *it = '0';
        } else {
            ++*it;
            up = false;
        }
    }
    if (up) digits.insert(digits.begin(), '1');
    whole = digits.substr(0, digits.size() - keep);
    fraction = digits.substr(digits.size() - keep);
    if (whole.empty()) whole = "0";
    std::string result = whole;
    if (scale > 0) result += "." + fraction;
    const bool zero = result.find_first_not_of("0.") == std::string::npos;
    return (negative && !zero ? "-" : "") + result;
}

}  // namespace

std::string ExactText(const SqlValue& number, int scale) {
    std::string text;
    if (number.type == SqlValue::Type::Integer) {
        text = std::to_string(number.integer);
    } else if (number.type == SqlValue::Type::Real) {
        char buffer[400];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number.real, std::chars_format::fixed);
        text = ec == std::errc() ? std::string(buffer, end) : number.ToText().value_or("");
    } else {
        text = number.ToText().value_or("");
        if (!ParseReal(text)) return text;
    }
    return RoundDigits(text, scale);
}

SqlValue TruncatedToScale(double quotient, int scale) {
    if (quotient == 0 || !std::isfinite(quotient)) return SqlValue::Float(quotient);
    const int whole = static_cast<int>(std::floor(std::log10(std::fabs(quotient)))) + 1;
    std::string text = ExactText(SqlValue::Float(quotient), std::max(kExactDigits - whole, 0));
    if (const auto point = text.find('.'); point != std::string::npos && text.size() > point + 1 + scale)
        text.resize(scale > 0 ? point + 1 + static_cast<std::size_t>(scale) : point);
    return SqlValue::Float(ParseReal(text).value_or(quotient));
}

int SignificantDigits(const std::string& text) {
    std::string digits;
    for (const char ch : text)
        if (ch >= '0' && ch <= '9') digits += ch;
    const bool fraction = text.find('.') != std::string::npos;
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 0;
    auto last = digits.size();
    if (fraction) last = digits.find_last_not_of('0') + 1;
    // trailing zeros of a whole number are digits too; after the point they are only scale
    if (fraction) {
        const std::size_t wholeDigits = text.find('.') - (text.front() == '-' ? 1 : 0);
        last = std::max(last, wholeDigits);
    }
    return static_cast<int>(last - first);
}

std::string FractionText(const std::string& dateTime, int digits) {
    const auto colon = dateTime.rfind(':');
    if (colon == std::string::npos) return dateTime;  // a date alone
    const auto point = dateTime.find('.', colon);
    std::string result = dateTime.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : dateTime.substr(point + 1);
    if (digits <= 0) return result;
    fraction.resize(static_cast<std::size_t>(digits), '0');
    return result + "." + fraction;
}

std::optional<std::string> DigitsText(const SqlValue& value, const DataType& type, int digits) {
    if (value.isNull()) return std::nullopt;
    const TypeFamily family = FamilyOf(Lower(type.name));
    if (family == TypeFamily::Exact && (value.type == SqlValue::Type::Integer || value.type == SqlValue::Type::Real))
        return ExactText(value, digits);
    if (family == TypeFamily::DateTime && value.type == SqlValue::Type::Text) return FractionText(value.text, digits);
    return std::nullopt;
}

namespace {

// Money in CONVERT's style 1: commas every three digits before the point.
std::string WithThousands(const std::string& text) {
    const std::size_t sign = !text.empty() && text.front() == '-' ? 1 : 0;
    const std::size_t point = std::min(text.find('.'), text.size());
    std::string result = text.substr(0, sign);
    for (std::size_t i = sign; i < point; ++i) {
        result += text[i];
        const std::size_t left = point - i - 1;
        if (left > 0 && left % 3 == 0) result += ',';
    }
    return result + text.substr(point);
}

// A float as CONVERT writes it: style 0 at most 6 significant digits, scientific where %g
// would be; 1 always scientific with 8 digits, 2 with 16; the exponent has three digits.
std::optional<std::string> FloatText(const SqlValue& value, std::int64_t style) {
    double number = 0;
    if (value.type == SqlValue::Type::Real)
        number = value.real;
    else if (value.type == SqlValue::Type::Integer)
        number = static_cast<double>(value.integer);
    else
        return std::nullopt;
    const char* format = style == 1 ? "%.7e" : style == 2 ? "%.15e" : style == 0 ? "%g" : nullptr;
    if (!format) return std::nullopt;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, number);
    std::string text = buffer;
    const auto e = text.find('e');
    if (e != std::string::npos && e + 2 < text.size()) {
        std::string exponent = text.substr(e + 2);
        while (exponent.size() < 3) exponent.insert(0, "0");
        text = text.substr(0, e + 2) + exponent;
    }
    return text;
}

}  // namespace

std::optional<std::string> CastText(const SqlValue& value, const DataType& source, std::int64_t style) {
    const std::string name = Lower(source.name);
    if (name == "float" || name == "real") return FloatText(value, style);
    if (IsLegacyDateTimeType(source)) return std::nullopt;  // text in a style of its own
    if (name == "money" || name == "smallmoney") {
        auto text = DigitsText(value, source, style == 2 ? 4 : 2);
        if (text && style == 1) *text = WithThousands(*text);
        return text;
    }
    const auto digits = FractionDigits(source);
    return digits ? DigitsText(value, source, *digits) : std::nullopt;
}

}  // namespace sqlstore::local::tsql
