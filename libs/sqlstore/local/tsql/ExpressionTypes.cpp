/*
 * Works out the T-SQL data type of an expression from its tree, without evaluating it. TypeOf
 * walks the tree, asks NameTypes for columns and variables, and uses Higher to merge the types of
 * operands or branches. An empty optional means the type is not known, and Higher passes it on
 * instead of guessing. A bare NULL carries a marker type until it meets another type or
 * SettledType turns it into int. The remaining functions use finished types to choose conversions
 * and arithmetic and to read declarations.
 */
#include "libs/sqlstore/local/tsql/ExpressionTypes.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "libs/sqlstore/local/tsql/Nesting.h"
#include "libs/sqlstore/local/tsql/SqlValue.h"
#include "libs/sqlstore/local/tsql/TextCase.h"

namespace sqlstore::local::tsql {

namespace {

using Type = std::optional<DataType>;

// A NULL literal's type while it can still take another's.
constexpr const char* kNullType = "$null";

// For decimal types the length field holds the precision, and -1 as a length stands for max.
DataType Make(std::string name, std::optional<long long> length = {}, std::optional<int> scale = {}) {
    return DataType{std::move(name), length, scale};
}

// Data type precedence, lowest first: of two operands the higher one's type wins.
int Precedence(const std::string& name) {
    static constexpr std::array<std::string_view, 29> kOrder = {
        "binary",  "varbinary",        "char",      "varchar",   "nchar",         "nvarchar",
        "sysname", "uniqueidentifier", "timestamp", "image",     "text",          "ntext",
        "bit",     "tinyint",          "smallint",  "int",       "bigint",        "smallmoney",
        "money",   "decimal",          "numeric",   "real",      "float",         "time",
        "date",    "smalldatetime",    "datetime",  "datetime2", "datetimeoffset"};
    const auto it = std::find(kOrder.begin(), kOrder.end(), name);
    // Unlisted names rank below the listed ones, which Higher uses to tell that neither side is
    // known. The lookup is exact, so names must already be in lower case.
    if (it == kOrder.end()) return -1;
    const int rank = static_cast<int>(it - kOrder.begin());
    // numeric sits at index 20 and decimal at 19, so taking one off makes them equal. sysname
    // drops from 6 to 5 in the same way to match nvarchar.
    return name == "numeric" ? rank - 1 : name == "sysname" ? rank - 1 : rank;  // same rank as decimal, nvarchar
}

// Type names compare in lower case, whatever case a declaration wrote.
Type Lowered(Type type) {
    if (type) type->name = Lower(type->name);
    return type;
}

bool IsText(const DataType& type) {
    const TypeFamily family = FamilyOf(type.name);
    return family == TypeFamily::FixedText || family == TypeFamily::VarText;
}

bool IsExact(const DataType& type) {
    return type.name == "decimal" || type.name == "numeric";
}

// The precision and scale an integer or money operand has in decimal arithmetic.
std::optional<std::pair<int, int>> DecimalShape(const DataType& type) {
    // A decimal without a declared precision counts as decimal(18,0).
    if (IsExact(type)) return std::pair{static_cast<int>(type.length.value_or(18)), type.scale.value_or(0)};
    static constexpr std::array<std::pair<std::string_view, int>, 5> kIntegers = {
        std::pair{"bit", 1}, std::pair{"tinyint", 3}, std::pair{"smallint", 5}, std::pair{"int", 10},
        std::pair{"bigint", 19}};
    for (const auto& [name, precision] : kIntegers)
        if (type.name == name) return std::pair{precision, 0};
    if (type.name == "money") return std::pair{19, 4};
    if (type.name == "smallmoney") return std::pair{10, 4};
    return std::nullopt;
}

// A result of more than 38 digits keeps its integral digits and gives up scale down to 6.
DataType Decimal(int precision, int scale) {
    if (precision > 38) {
        // A result of 41 digits with scale 10 has 31 integral digits, which leaves 38 - 31 = 7 for
        // the scale and gives decimal(38,7). With 77 digits and scale 20 the remainder is
        // negative, so the scale stops at 6. A scale already below 6 is kept.
        const int integral = precision - scale;
        scale = std::max(38 - integral, std::min(scale, 6));
        scale = std::max(scale, 0);
        precision = 38;
    }
    return Make("decimal", precision, scale);
}

// With decimal(10,2) and decimal(5,3), multiplication gives decimal(16,5), division decimal(19,8),
// modulo decimal(5,3) and addition decimal(12,3). The default branch takes + and - as well as the
// bitwise operators, and its extra digit leaves room for a carry.
DataType DecimalResult(char op, std::pair<int, int> a, std::pair<int, int> b) {
    const auto [p1, s1] = a;
    const auto [p2, s2] = b;
    switch (op) {
        case '*':
            return Decimal(p1 + p2 + 1, s1 + s2);
        case '/': {
            // The quotient keeps at least six decimals. For decimal(10,2) / decimal(5,3) the scale
            // is max(6, 2 + 5 + 1) = 8, and the precision is 10 - 2 + 3 + 8 = 19.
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

// Of two values that meet (an operator, the branches of CASE): the type the server converts both to.
Type Higher(const Type& a, const Type& b, char op = 0) {
    if (!a || !b) return std::nullopt;
    // NULL takes the other side's type; in arithmetic it is an int, joined to text it is text
    if (a->name == kNullType || b->name == kNullType) {
        const Type& other = a->name == kNullType ? b : a;
        if (op == '+' && IsText(*other)) return other;
        // Without an operator, two NULLs remain a NULL, so a later branch can still set the type.
        // With one, NULL is typed again as int: decimal(10,2) - NULL counts as decimal(10,2) -
        // decimal(10,0) and gives decimal(13,2).
        if (op == 0 || other->name != kNullType) return op == 0 ? other : Higher(other, Make("int"), op);
        return Make("int");
    }
    if (IsText(*a) && IsText(*b)) {
        const bool national = IsNationalType(*a) || IsNationalType(*b);
        // Joining adds the lengths up to the limit for the kind of text: char(10) + nvarchar(20)
        // is nvarchar(30), and nvarchar(3000) + nvarchar(2000) stops at nvarchar(4000). If either
        // side is max, the result is max. Two char operands still give varchar.
        if (op == '+') {
            const bool max = a->isMax() || b->isMax();
            const long long limit = national ? 4000 : 8000;
            const long long sum = a->length.value_or(1) + b->length.value_or(1);
            return Make(national ? "nvarchar" : "varchar", max ? -1 : std::min(sum, limit));
        }
        const long long length = std::max(a->length.value_or(1), b->length.value_or(1));
        return Make(national ? "nvarchar" : "varchar", a->isMax() || b->isMax() ? -1 : length);
    }
    const DataType& high = Precedence(a->name) >= Precedence(b->name) ? *a : *b;
    // The higher of the two ranks is negative only when neither name is listed. One unlisted
    // operand therefore still takes the type of a listed one.
    if (Precedence(high.name) < 0) return std::nullopt;
    if (IsExact(high)) {
        const auto left = DecimalShape(*a);
        const auto right = DecimalShape(*b);
        // An operand without a decimal shape, such as text, adds no digits of its own, so the
        // decimal side's type stands unchanged.
        if (!left || !right) return high;
        if (op == 0) {
            // CASE and COALESCE: room for the larger integral part and the larger scale
            const int scale = std::max(left->second, right->second);
            // For decimal(10,2) and decimal(6,4) the integral parts are 8 and 2 digits and the
            // larger scale is 4, which gives decimal(12,4).
            return Decimal(std::max(left->first - left->second, right->first - right->second) + scale, scale);
        }
        return DecimalResult(op, *left, *right);
    }
    return high;
}

struct FunctionType {
    std::string_view name;
    const char* type;  // nullptr: as the first argument's
    // Zero leaves the type without a length. For numeric this is the precision, and for datetime2
    // the number of fraction digits.
    long long length = 0;
};

// Functions whose result type is fixed.
Type FixedResult(const std::string& upper) {
    // Names are matched in upper case. Keep the array size equal to the number of rows: one row
    // too many does not compile, and one too few leaves a blank entry whose type pointer is null.
    static constexpr std::array<FunctionType, 40> kFixed = {{
        {"LEN", "int"},
        {"DATALENGTH", "int"},
        {"CHARINDEX", "int"},
        {"PATINDEX", "int"},
        {"ASCII", "int"},
        {"UNICODE", "int"},
        {"DATEDIFF", "int"},
        {"DATEPART", "int"},
        {"DAY", "int"},
        {"MONTH", "int"},
        {"YEAR", "int"},
        {"OBJECT_ID", "int"},
        {"DB_ID", "int"},
        {"USER_ID", "int"},
        {"SUSER_ID", "int"},
        {"ISNUMERIC", "int"},
        {"COUNT", "int"},
        {"IS_ROLEMEMBER", "int"},
        {"IS_SRVROLEMEMBER", "int"},
        {"COUNT_BIG", "bigint"},
        {"DATEDIFF_BIG", "bigint"},
        {"GETDATE", "datetime"},
        {"GETUTCDATE", "datetime"},
        {"CURRENT_TIMESTAMP", "datetime"},
        {"SYSDATETIME", "datetime2", 7},
        {"SYSUTCDATETIME", "datetime2", 7},
        {"NEWID", "uniqueidentifier"},
        {"CHAR", "char", 1},
        {"NCHAR", "nchar", 1},
        {"QUOTENAME", "nvarchar", 258},
        {"OBJECT_NAME", "nvarchar", 128},
        {"DB_NAME", "nvarchar", 128},
        {"SUSER_SNAME", "nvarchar", 128},
        {"SUSER_NAME", "nvarchar", 128},
        {"USER_NAME", "nvarchar", 128},
        {"SCHEMA_NAME", "nvarchar", 128},
        {"APP_NAME", "nvarchar", 128},
        {"HOST_NAME", "nvarchar", 128},
        {"SPACE", "varchar", 8000},
        {"SCOPE_IDENTITY", "numeric", 38},
    }};
    for (const FunctionType& entry : kFixed)
        if (upper == entry.name) {
            DataType type = Make(entry.type);
            if (entry.length) type.length = entry.length;
            if (type.name == "numeric") type.scale = 0;
            return type;
        }
    return std::nullopt;
}

Type SystemVariableType(const std::string& upper) {
    if (upper == "@@SPID") return Make("smallint");
    if (upper == "@@IDENTITY") return Make("numeric", 38, 0);
    if (upper == "@@VERSION") return Make("nvarchar", 300);
    if (upper == "@@SERVERNAME" || upper == "@@SERVICENAME") return Make("nvarchar", 128);
    for (const char* name : {"@@ROWCOUNT", "@@ERROR", "@@TRANCOUNT", "@@FETCH_STATUS", "@@NESTLEVEL", "@@MAX_PRECISION",
                             "@@CURSOR_ROWS", "@@DATEFIRST", "@@LANGID"})
        if (upper == name) return Make("int");
    return std::nullopt;
}

Type LiteralDecimal(const std::string& text) {
    if (text.find_first_of("eE") != std::string::npos) return Make("float");
    const auto point = text.find('.');
    const std::string whole = text.substr(0, point);
    const int scale = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    const auto first = whole.find_first_not_of('0');
    const int integral = first == std::string::npos ? 0 : static_cast<int>(whole.size() - first);
    // The precision is at least 1, so a literal of zeros without a fraction still has a valid
    // type.
    return Make("numeric", std::max(integral + scale, std::max(scale, 1)), scale);
}

// Declared ahead because FunctionResult calls it for arguments while TypeOf calls FunctionResult.
Type TypeOf(const Expr& expr, NameTypes& names);

// SUM and AVG: an integer stays int (bigint), a decimal widens to 38 digits.
Type Aggregate(const std::string& upper, const Type& argument) {
    if (!argument) return std::nullopt;
    const std::string& name = argument->name;
    if (name == "tinyint" || name == "smallint" || name == "int") return Make("int");
    if (name == "bigint" || name == "money" || name == "float") return Make(name);
    if (name == "smallmoney") return Make("money");
    if (name == "real") return Make("float");
    if (IsExact(*argument)) {
        const int scale = argument->scale.value_or(0);
        // For a decimal(10,2) argument SUM gives decimal(38,2) and AVG gives decimal(38,6), since
        // an average needs decimals that its inputs may lack.
        return Make("decimal", 38, upper == "AVG" ? std::max(scale, 6) : scale);
    }
    return std::nullopt;
}

Type FunctionResult(const Expr& expr, NameTypes& names) {
    // A qualified name such as dbo.LEN must not match the built-in tables below, so its type stays
    // unknown.
    if (expr.name.parts.size() > 1) return std::nullopt;  // a user function
    const std::string upper = Upper(expr.name.object());
    if (auto fixed = FixedResult(upper)) return fixed;
    const auto argument = [&](std::size_t i) -> Type {
        // A call with too few arguments yields an unknown type here instead of reading past the
        // end of args.
        return i < expr.args.size() ? TypeOf(*expr.args[i], names) : std::nullopt;
    };
    if (upper == "SUM" || upper == "AVG") return Aggregate(upper, argument(0));
    if (upper == "MIN" || upper == "MAX" || upper == "ABS" || upper == "SIGN" || upper == "ISNULL" || upper == "NULLIF")
        return argument(0);
    if (upper == "ROUND") {
        Type type = argument(0);
        return type && (type->name == "tinyint" || type->name == "smallint") ? Make("int") : type;
    }
    if (upper == "CEILING" || upper == "FLOOR") {
        Type type = argument(0);
        // The precision stays and the scale goes: decimal(10,2) becomes decimal(10,0).
        if (type && IsExact(*type)) type->scale = 0;
        return type;
    }
    if (upper == "DATEADD") {
        // A date written as a string literal is taken as datetime. Otherwise the result has the
        // type of the third argument, the date being moved.
        if (expr.args.size() == 3 && expr.args[2]->kind == ExprKind::String) return Make("datetime");
        return argument(2);
    }
    if (upper == "COALESCE" || upper == "IIF") {
        // IIF starts at argument 1 because argument 0 is its condition, which must not influence
        // the result type. COALESCE merges from argument 0 on.
        Type type = argument(upper == "IIF" ? 1 : 0);
        for (std::size_t i = upper == "IIF" ? 2 : 1; i < expr.args.size(); ++i) type = Higher(type, argument(i));
        return type;
    }
    if (upper == "CONCAT") {
        bool national = false;
        for (std::size_t i = 0; i < expr.args.size(); ++i) {
            const Type type = argument(i);
            // One national argument is enough to make the whole result nvarchar; arguments of
            // unknown type do not count.
            national = national || (type && IsNationalType(*type));
        }
        return Make(national ? "nvarchar" : "varchar", -1);
    }
    for (const char* keeps : {"UPPER", "LOWER", "LTRIM", "RTRIM", "TRIM", "LEFT", "RIGHT", "SUBSTRING", "REPLACE",
                              "STUFF", "REPLICATE", "REVERSE"})
        if (upper == keeps) {
            const Type type = argument(0);
            if (!type || !IsText(*type)) return std::nullopt;
            // The result has variable length even for fixed-length input, so UPPER of a char(10)
            // is varchar(10).
            return Make(IsNationalType(*type) ? "nvarchar" : "varchar", type->length);
        }
    for (const char* real : {"SQRT", "EXP", "LOG", "LOG10", "RAND", "PI", "SIN", "COS", "TAN", "ATAN", "SQUARE"})
        if (upper == real) return Make("float");
    return std::nullopt;
}

// Fills in what the CAST leaves out: varchar without a length becomes varchar(30), and decimal
// without a precision becomes decimal(18,0). The type of the operand plays no part.
Type CastResult(const Expr& expr) {
    DataType type = expr.type;
    type.name = Lower(type.name);
    if (type.name == "sysname") return Make("nvarchar", 128);
    if (IsText(type) && !type.length) type.length = 30;
    if (IsExact(type)) {
        type.length = type.length.value_or(18);
        type.scale = type.scale.value_or(0);
    }
    return type;
}

Type TypeOf(const Expr& expr, NameTypes& names) {
    // Lives until this call returns, so it spans the recursion into the operands.
    const NestingLevel level;
    switch (expr.kind) {
        case ExprKind::Null:
            return Make(kNullType);
        case ExprKind::Integer: {
            const auto value = ParseInteger(expr.text);
            // A literal above the int range becomes numeric, not bigint: 2147483648 gives
            // numeric(10,0). Text that ParseInteger cannot read goes the same way.
            if (value && *value <= 2147483647) return Make("int");
            return LiteralDecimal(expr.text);
        }
        case ExprKind::Decimal:
            return LiteralDecimal(expr.text);
        case ExprKind::String: {
            // Counts characters and raises zero to 1, so that an empty string still gets a length
            // of at least one.
            const auto length = static_cast<long long>(std::max<std::size_t>(CharacterCount(expr.text), 1));
            return Make(expr.national ? "nvarchar" : "varchar", length);
        }
        case ExprKind::Binary:
            // The text 0x1F2 has 5 characters and gives (5 - 1) / 2 = 2 bytes, so an odd digit
            // takes a whole byte. A bare 0x would give 0 and is raised to 1.
            return Make("varbinary", static_cast<long long>(std::max<std::size_t>((expr.text.size() - 1) / 2, 1)));
        case ExprKind::Column:
            return Lowered(names.ColumnType(expr.name));
        case ExprKind::Variable:
            return Lowered(names.VariableType(expr.text));
        case ExprKind::SystemVariable:
            return SystemVariableType(Upper(expr.text));
        case ExprKind::Unary:
            // NOT yields a truth value, which has no data type here. Other unary operators keep
            // the type of their operand.
            return expr.text == "NOT" ? std::nullopt : TypeOf(*expr.args[0], names);
        case ExprKind::Binary_: {
            const std::string& op = expr.text;
            // Comparisons and logical operators stop here with no type, since they do not produce
            // a value of a data type.
            if (op.size() != 1 || std::string_view("+-*/%&|^").find(op[0]) == std::string_view::npos)
                return std::nullopt;
            // a left-deep chain along its left edge, without one level of recursion per term
            std::vector<const Expr*> steps;
            const Expr* node = &expr;
            for (; node->kind == ExprKind::Binary_ && node->text.size() == 1 &&
                   std::string_view("+-*/%&|^").find(node->text[0]) != std::string_view::npos;
                 node = node->args[0].get())
                steps.push_back(node);
            Type type = TypeOf(*node, names);
            // The steps were collected from the outside in, so they are applied in reverse. For a
            // + b - c the list holds - and then +, and the walk back types a + b first and then
            // subtracts c. The order matters because a decimal's precision and scale grow with
            // each operator.
            for (auto it = steps.rbegin(); it != steps.rend(); ++it)
                type = Higher(type, TypeOf(*(*it)->args[1], names), (*it)->text[0]);
            return type;
        }
        case ExprKind::Function:
            return FunctionResult(expr, names);
        case ExprKind::Cast:
            return CastResult(expr);
        case ExprKind::Case: {
            Type type;
            bool first = true;
            // The results of THEN stand at every second place: at 1, 3 and so on after a condition
            // at 0, or at 2, 4 and so on when an operand comes first. A closing ELSE falls outside
            // this stride and is merged after the loop.
            for (std::size_t i = expr.hasOperand ? 2 : 1; i < expr.args.size(); i += 2) {
                const Type branch = TypeOf(*expr.args[i], names);
                // The first branch is taken as it is, because merging it with the still empty type
                // would make the whole CASE unknown.
                type = first ? branch : Higher(type, branch);
                first = false;
            }
            if (expr.hasElse)
                type = first ? TypeOf(*expr.args.back(), names) : Higher(type, TypeOf(*expr.args.back(), names));
            return type;
        }
        case ExprKind::Collate:
            return TypeOf(*expr.args[0], names);
        default:
            return std::nullopt;
    }
}

}  // namespace

// With settled false a bare NULL keeps its marker, so the caller can still merge it with another
// type through CommonType. With settled true it comes back as int.
std::optional<DataType> ExpressionType(const Expr& expr, NameTypes& names, bool settled) {
    Type type = TypeOf(expr, names);
    if (type) type->name = Lower(type->name);
    return settled ? SettledType(type) : type;
}

std::optional<DataType> SettledType(std::optional<DataType> type) {
    if (type && type->name == kNullType) type = Make("int");
    return type;
}

std::optional<DataType> CommonType(const std::optional<DataType>& a, const std::optional<DataType>& b) {
    return Higher(a, b);
}

// Tells whether a value of one type needs converting to become the other. Numeric types count as
// alike whatever their size, and a bare NULL needs no conversion.
bool ConvertsTo(const DataType& from, const DataType& to) {
    if (from.name == kNullType || to.name == kNullType) return false;
    const TypeFamily source = FamilyOf(Lower(from.name));
    const TypeFamily target = FamilyOf(Lower(to.name));
    if (IsNumericFamily(source) && IsNumericFamily(target)) return false;
    // Date types differ in precision, so a change of name, length or scale counts even within the
    // family.
    if (source == TypeFamily::DateTime && target == TypeFamily::DateTime)
        return Lower(from.name) != Lower(to.name) || from.length != to.length || from.scale != to.scale;
    const bool sourceText = source == TypeFamily::FixedText || source == TypeFamily::VarText;
    const bool targetText = target == TypeFamily::FixedText || target == TypeFamily::VarText;
    // Text to text matters only if it may have to be cut: varchar(50) to varchar(20) does,
    // varchar(20) to varchar(50) does not. A target that is max or has no length cuts nothing.
    if (sourceText && targetText)
        return !to.isMax() && to.length && (from.isMax() || from.length.value_or(0) > *to.length);
    return source != target;
}

std::optional<DataType> ArithmeticType(char op, const std::optional<DataType>& a, const std::optional<DataType>& b) {
    return SettledType(Higher(a, b, op));
}

// Packs the way to calculate into one character, chosen from the result type and the operator. The
// date types and the decimal quotient are tested first, because the general family test at the end
// would lose their special handling. An unknown type gives 'n'.
char ArithmeticLetter(const std::optional<DataType>& type, char op) {
    if (!type) return 'n';
    if (Lower(type->name) == "datetime") return kDateTimeStep;
    if (Lower(type->name) == "smalldatetime") return kSmallDateTimeStep;
    // a decimal quotient is cut at its scale, not rounded
    if (op == '/' && (Lower(type->name) == "decimal" || Lower(type->name) == "numeric"))
        return static_cast<char>(kQuotientScale + std::clamp(type->scale.value_or(0), 0, 38));
    const std::string name = Lower(type->name);
    // bigint is left out of 'i' and falls through to the family test below.
    if (name == "int" || name == "smallint" || name == "tinyint") return 'i';
    const TypeFamily family = FamilyOf(name);
    return family == TypeFamily::Exact || family == TypeFamily::Approximate ? 'x' : 'n';
}

// Splits the declared text at the bracket and the comma: DECIMAL(10,2) gives the name decimal,
// length 10 and scale 2. Without brackets the length stays unset, and no default is filled in as
// CastResult does.
DataType TypeFromDeclaration(const std::string& declared) {
    DataType type;
    const std::string lower = Lower(declared);
    const auto paren = lower.find('(');
    // Cutting at the bracket leaves a trailing space for a form such as varchar (50), which the
    // loop below removes so that the name compares equal.
    type.name = lower.substr(0, paren);
    while (!type.name.empty() && type.name.back() == ' ') type.name.pop_back();
    if (type.name == "integer") type.name = "int";
    if (paren != std::string::npos) {
        const auto end = lower.find_first_of(",)", paren);
        const std::string length = lower.substr(paren + 1, end == std::string::npos ? end : end - paren - 1);
        // max is stored as -1, and a length that cannot be read becomes 0.
        type.length = length.find("max") != std::string::npos ? -1 : ParseInteger(length).value_or(0);
        if (end != std::string::npos && lower[end] == ',')
            if (const auto scale = ParseInteger(lower.substr(end + 1, lower.find(')', end) - end - 1)))
                type.scale = static_cast<int>(*scale);
    }
    return type;
}

// Lowers the name itself, so callers may pass a type in whatever case it was declared.
bool IsNationalType(const DataType& type) {
    const std::string name = Lower(type.name);
    return name == "nchar" || name == "nvarchar" || name == "ntext" || name == "sysname";
}

bool IsLegacyDateTimeType(const DataType& type) {
    const std::string name = Lower(type.name);
    return name == "datetime" || name == "smalldatetime";
}

// Gives the digits after the decimal point, of a number or of the seconds in a time. An empty
// result means that the type has no such fixed count, as with int or float.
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
