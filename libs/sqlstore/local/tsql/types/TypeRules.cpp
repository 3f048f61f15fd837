#include "libs/sqlstore/local/tsql/types/TypeRules.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "libs/sqlstore/local/tsql/types/SqlValue.h"
#include "libs/sqlstore/local/tsql/types/TextCase.h"

namespace sqlstore::local::tsql {

using Type = std::optional<DataType>;

DataType MakeType(std::string name, std::optional<long long> length, std::optional<int> scale) {
    return DataType{std::move(name), length, scale};
}

namespace {

// Data type precedence, lowest first: of two operands the higher one's type wins.
int Precedence(const std::string& name) {
    static constexpr std::array<std::string_view, 29> kOrder = {
        "binary",  "varbinary",        "char",      "varchar",   "nchar",         "nvarchar",
        "sysname", "uniqueidentifier", "timestamp", "image",     "text",          "ntext",
        "bit",     "tinyint",          "smallint",  "int",       "bigint",        "smallmoney",
        "money",   "decimal",          "numeric",   "real",      "float",         "time",
        "date",    "smalldatetime",    "datetime",  "datetime2", "datetimeoffset"};
    const auto it = std::find(kOrder.begin(), kOrder.end(), name);
    if (it == kOrder.end()) return -1;
    const int rank = static_cast<int>(it - kOrder.begin());
    return name == "numeric" ? rank - 1 : name == "sysname" ? rank - 1 : rank;  // same rank as decimal, nvarchar
}

}  // namespace

// Type names compare in lower case, whatever case a declaration wrote.
Type LoweredType(Type type) {
    if (type) type->name = Lower(type->name);
    return type;
}

bool IsTextType(const DataType& type) {
    const TypeFamily family = FamilyOf(type.name);
    return family == TypeFamily::FixedText || family == TypeFamily::VarText;
}

bool IsExactType(const DataType& type) {
    return type.name == "decimal" || type.name == "numeric";
}

namespace {

// The precision and scale an integer or money operand has in decimal arithmetic.
std::optional<std::pair<int, int>> DecimalShape(const DataType& type) {
    if (IsExactType(type)) return std::pair{static_cast<int>(type.length.value_or(18)), type.scale.value_or(0)};
    static constexpr std::array<std::pair<std::string_view, int>, 5> kIntegers = {
        std::pair{"bit", 1}, std::pair{"tinyint", 3}, std::pair{"smallint", 5}, std::pair{"int", 10},
        std::pair{"bigint", 19}};
    for (const auto& [name, precision] : kIntegers)
        if (type.name == name) return std::pair{precision, 0};
    if (type.name == "money") return std::pair{19, 4};
    if (type.name == "smallmoney") return std::pair{10, 4};
    return std::nullopt;
}

}  // namespace

namespace {

// A result of more than 38 digits keeps its integral digits and gives up scale down to 6.
DataType Decimal(int precision, int scale) {
    if (precision > 38) {
        const int integral = precision - scale;
        scale = std::max(38 - integral, std::min(scale, 6));
        scale = std::max(scale, 0);
        precision = 38;
    }
    return MakeType("decimal", precision, scale);
}

}  // namespace

namespace {

DataType DecimalResult(char op, std::pair<int, int> a, std::pair<int, int> b) {
    const auto [p1, s1] = a;
    const auto [p2, s2] = b;
    switch (op) {
        case '*':
            return Decimal(p1 + p2 + 1, s1 + s2);
        case '/': {
            const int scale = std::max(6, s1 + p2 + 1);
            return Decimal(p1 - s1 + s2 + scale, scale);
        }
        case '%': {
            const int scale = std::max(s1, s2);
            return Decimal(std::min(p1 - s1, p2 - s2) + scale, scale);
        }
        default: {
            const int scale = std::max(s1, s2);
            return Decimal(scale + std::max(p1 - s1, p2 - s2) + 1, scale);
        }
    }
}

}  // namespace

// Of two values that meet (an operator, the branches of CASE): the type the server converts both to.
Type HigherType(const Type& a, const Type& b, char op) {
    if (!a || !b) return std::nullopt;
    // NULL takes the other side's type; in arithmetic it is an int, joined to text it is text
    if (a->name == kNullLiteralType || b->name == kNullLiteralType) {
        const Type& other = a->name == kNullLiteralType ? b : a;
        if (op == '+' && IsTextType(*other)) return other;
        if (op == 0 || other->name != kNullLiteralType) return op == 0 ? other : HigherType(other, MakeType("int"), op);
        return MakeType("int");
    }
    if (IsTextType(*a) && IsTextType(*b)) {
        const bool national = IsNationalType(*a) || IsNationalType(*b);
        if (op == '+') {
            const bool max = a->isMax() || b->isMax();
            const long long limit = national ? 4000 : 8000;
            const long long sum = a->length.value_or(1) + b->length.value_or(1);
            return MakeType(national ? "nvarchar" : "varchar", max ? -1 : std::min(sum, limit));
        }
        const long long length = std::max(a->length.value_or(1), b->length.value_or(1));
        return MakeType(national ? "nvarchar" : "varchar", a->isMax() || b->isMax() ? -1 : length);
    }
    const DataType& high = Precedence(a->name) >= Precedence(b->name) ? *a : *b;
    if (Precedence(high.name) < 0) return std::nullopt;
    if (IsExactType(high)) {
        const auto left = DecimalShape(*a);
        const auto right = DecimalShape(*b);
        if (!left || !right) return high;
        if (op == 0) {
            // CASE and COALESCE: room for the larger integral part and the larger scale
            const int scale = std::max(left->second, right->second);
            return Decimal(std::max(left->first - left->second, right->first - right->second) + scale, scale);
        }
        return DecimalResult(op, *left, *right);
    }
    return high;
}

std::optional<DataType> SettledType(std::optional<DataType> type) {
    if (type && type->name == kNullLiteralType) type = MakeType("int");
    return type;
}

std::optional<DataType> CommonType(const std::optional<DataType>& a, const std::optional<DataType>& b) {
    return HigherType(a, b);
}

bool ConvertsTo(const DataType& from, const DataType& to) {
    if (from.name == kNullLiteralType || to.name == kNullLiteralType) return false;
    const TypeFamily source = FamilyOf(Lower(from.name));
    const TypeFamily target = FamilyOf(Lower(to.name));
    if (IsNumericFamily(source) && IsNumericFamily(target)) return false;
    if (source == TypeFamily::DateTime && target == TypeFamily::DateTime)
        return Lower(from.name) != Lower(to.name) || from.length != to.length || from.scale != to.scale;
    const bool sourceText = source == TypeFamily::FixedText || source == TypeFamily::VarText;
    const bool targetText = target == TypeFamily::FixedText || target == TypeFamily::VarText;
    if (sourceText && targetText)
        return !to.isMax() && to.length && (from.isMax() || from.length.value_or(0) > *to.length);
    return source != target;
}

std::optional<DataType> ArithmeticType(char op, const std::optional<DataType>& a, const std::optional<DataType>& b) {
    return SettledType(HigherType(a, b, op));
}

char ArithmeticLetter(const std::optional<DataType>& type, char op) {
    if (!type) return 'n';
    if (Lower(type->name) == "datetime") return kDateTimeStep;
    if (Lower(type->name) == "smalldatetime") return kSmallDateTimeStep;
    // a decimal quotient is cut at its scale, not rounded
    if (op == '/' && (Lower(type->name) == "decimal" || Lower(type->name) == "numeric"))
        return static_cast<char>(kQuotientScale + std::clamp(type->scale.value_or(0), 0, 38));
    const std::string name = Lower(type->name);
    if (name == "int" || name == "smallint" || name == "tinyint") return 'i';
    const TypeFamily family = FamilyOf(name);
    return family == TypeFamily::Exact || family == TypeFamily::Approximate ? 'x' : 'n';
}

DataType TypeFromDeclaration(const std::string& declared) {
    DataType type;
    const std::string lower = Lower(declared);
    const auto paren = lower.find('(');
    type.name = lower.substr(0, paren);
    while (!type.name.empty() && type.name.back() == ' ') type.name.pop_back();
    if (type.name == "integer") type.name = "int";
    if (paren != std::string::npos) {
        const auto end = lower.find_first_of(",)", paren);
        const std::string length = lower.substr(paren + 1, end == std::string::npos ? end : end - paren - 1);
        type.length = length.find("max") != std::string::npos ? -1 : ParseInteger(length).value_or(0);
        if (end != std::string::npos && lower[end] == ',')
            if (const auto scale = ParseInteger(lower.substr(end + 1, lower.find(')', end) - end - 1)))
                type.scale = static_cast<int>(*scale);
    }
    return type;
}

bool IsNationalType(const DataType& type) {
    const std::string name = Lower(type.name);
    return name == "nchar" || name == "nvarchar" || name == "ntext" || name == "sysname";
}

bool IsLegacyDateTimeType(const DataType& type) {
    const std::string name = Lower(type.name);
    return name == "datetime" || name == "smalldatetime";
}

std::optional<int> FractionDigits(const DataType& type) {
    const std::string name = Lower(type.name);
    if (name == "decimal" || name == "numeric") return type.scale.value_or(0);
    if (name == "money" || name == "smallmoney") return 4;
    if (name == "datetime2" || name == "time" || name == "datetimeoffset")
        return static_cast<int>(type.length.value_or(7));
    if (name == "datetime") return 3;
    if (name == "smalldatetime") return 0;
    return std::nullopt;
}

}  // namespace sqlstore::local::tsql
