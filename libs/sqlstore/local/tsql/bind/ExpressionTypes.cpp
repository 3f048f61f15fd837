#include "libs/sqlstore/local/tsql/bind/ExpressionTypes.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "libs/sqlstore/local/tsql/syntax/Nesting.h"
#include "libs/sqlstore/local/tsql/types/SqlValue.h"
#include "libs/sqlstore/local/tsql/types/TextCase.h"

namespace sqlstore::local::tsql {

namespace {

using Type = std::optional<DataType>;

struct FunctionType {
    std::string_view name;
    const char* type;  // nullptr: as the first argument's
    long long length = 0;
};

// Functions whose result type is fixed.
Type FixedResult(const std::string& upper) {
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
            DataType type = MakeType(entry.type);
            if (entry.length) type.length = entry.length;
            if (type.name == "numeric") type.scale = 0;
            return type;
        }
    return std::nullopt;
}

Type SystemVariableType(const std::string& upper) {
    if (upper == "@@SPID") return MakeType("smallint");
    if (upper == "@@IDENTITY") return MakeType("numeric", 38, 0);
    if (upper == "@@VERSION") return MakeType("nvarchar", 300);
    if (upper == "@@SERVERNAME" || upper == "@@SERVICENAME") return MakeType("nvarchar", 128);
    for (const char* name : {"@@ROWCOUNT", "@@ERROR", "@@TRANCOUNT", "@@FETCH_STATUS", "@@NESTLEVEL", "@@MAX_PRECISION",
                             "@@CURSOR_ROWS", "@@DATEFIRST", "@@LANGID"})
        if (upper == name) return MakeType("int");
    return std::nullopt;
}

Type LiteralDecimal(const std::string& text) {
    if (text.find_first_of("eE") != std::string::npos) return MakeType("float");
    const auto point = text.find('.');
    const std::string whole = text.substr(0, point);
    const int scale = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    const auto first = whole.find_first_not_of('0');
    const int integral = first == std::string::npos ? 0 : static_cast<int>(whole.size() - first);
    return MakeType("numeric", std::max(integral + scale, std::max(scale, 1)), scale);
}

Type TypeOf(const Expr& expr, NameTypes& names);

// SUM and AVG: an integer stays int (bigint), a decimal widens to 38 digits.
Type Aggregate(const std::string& upper, const Type& argument) {
    if (!argument) return std::nullopt;
    const std::string& name = argument->name;
    if (name == "tinyint" || name == "smallint" || name == "int") return MakeType("int");
    if (name == "bigint" || name == "money" || name == "float") return MakeType(name);
    if (name == "smallmoney") return MakeType("money");
    if (name == "real") return MakeType("float");
    if (IsExactType(*argument)) {
        const int scale = argument->scale.value_or(0);
        return MakeType("decimal", 38, upper == "AVG" ? std::max(scale, 6) : scale);
    }
    return std::nullopt;
}

Type FunctionResult(const Expr& expr, NameTypes& names) {
    if (expr.name.parts.size() > 1) return std::nullopt;  // a user function
    const std::string upper = Upper(expr.name.object());
    if (auto fixed = FixedResult(upper)) return fixed;
    const auto argument = [&](std::size_t i) -> Type {
        return i < expr.args.size() ? TypeOf(*expr.args[i], names) : std::nullopt;
    };
    if (upper == "SUM" || upper == "AVG") return Aggregate(upper, argument(0));
    if (upper == "MIN" || upper == "MAX" || upper == "ABS" || upper == "SIGN" || upper == "ISNULL" || upper == "NULLIF")
        return argument(0);
    if (upper == "ROUND") {
        Type type = argument(0);
        return type && (type->name == "tinyint" || type->name == "smallint") ? MakeType("int") : type;
    }
    if (upper == "CEILING" || upper == "FLOOR") {
        Type type = argument(0);
        if (type && IsExactType(*type)) type->scale = 0;
        return type;
    }
    if (upper == "DATEADD") {
        if (expr.args.size() == 3 && expr.args[2]->kind == ExprKind::String) return MakeType("datetime");
        return argument(2);
    }
    if (upper == "COALESCE" || upper == "IIF") {
        Type type = argument(upper == "IIF" ? 1 : 0);
        for (std::size_t i = upper == "IIF" ? 2 : 1; i < expr.args.size(); ++i) type = HigherType(type, argument(i));
        return type;
    }
    if (upper == "CONCAT") {
        bool national = false;
        for (std::size_t i = 0; i < expr.args.size(); ++i) {
            const Type type = argument(i);
            national = national || (type && IsNationalType(*type));
        }
        return MakeType(national ? "nvarchar" : "varchar", -1);
    }
    for (const char* keeps : {"UPPER", "LOWER", "LTRIM", "RTRIM", "TRIM", "LEFT", "RIGHT", "SUBSTRING", "REPLACE",
                              "STUFF", "REPLICATE", "REVERSE"})
        if (upper == keeps) {
            const Type type = argument(0);
            if (!type || !IsTextType(*type)) return std::nullopt;
            return MakeType(IsNationalType(*type) ? "nvarchar" : "varchar", type->length);
        }
    for (const char* real : {"SQRT", "EXP", "LOG", "LOG10", "RAND", "PI", "SIN", "COS", "TAN", "ATAN", "SQUARE"})
        if (upper == real) return MakeType("float");
    return std::nullopt;
}

Type CastResult(const Expr& expr) {
    DataType type = expr.type;
    type.name = Lower(type.name);
    if (type.name == "sysname") return MakeType("nvarchar", 128);
    if (IsTextType(type) && !type.length) type.length = 30;
    if (IsExactType(type)) {
        type.length = type.length.value_or(18);
        type.scale = type.scale.value_or(0);
    }
    return type;
}

Type TypeOf(const Expr& expr, NameTypes& names) {
    const NestingLevel level;
    switch (expr.kind) {
        case ExprKind::Null:
            return MakeType(kNullLiteralType);
        case ExprKind::Integer: {
            const auto value = ParseInteger(expr.text);
            if (value && *value <= 2147483647) return MakeType("int");
            return LiteralDecimal(expr.text);
        }
        case ExprKind::Decimal:
            return LiteralDecimal(expr.text);
        case ExprKind::String: {
            const auto length = static_cast<long long>(std::max<std::size_t>(CharacterCount(expr.text), 1));
            return MakeType(expr.national ? "nvarchar" : "varchar", length);
        }
        case ExprKind::Binary:
            return MakeType("varbinary", static_cast<long long>(std::max<std::size_t>((expr.text.size() - 1) / 2, 1)));
        case ExprKind::Column:
            return LoweredType(names.ColumnType(expr.name));
        case ExprKind::Variable:
            return LoweredType(names.VariableType(expr.text));
        case ExprKind::SystemVariable:
            return SystemVariableType(Upper(expr.text));
        case ExprKind::Unary:
            return expr.text == "NOT" ? std::nullopt : TypeOf(*expr.args[0], names);
        case ExprKind::Binary_: {
            const std::string& op = expr.text;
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
            for (auto it = steps.rbegin(); it != steps.rend(); ++it)
                type = HigherType(type, TypeOf(*(*it)->args[1], names), (*it)->text[0]);
            return type;
        }
        case ExprKind::Function:
            return FunctionResult(expr, names);
        case ExprKind::Cast:
            return CastResult(expr);
        case ExprKind::Case: {
            Type type;
            bool first = true;
            for (std::size_t i = expr.hasOperand ? 2 : 1; i < expr.args.size(); i += 2) {
                const Type branch = TypeOf(*expr.args[i], names);
                type = first ? branch : HigherType(type, branch);
                first = false;
            }
            if (expr.hasElse)
                type = first ? TypeOf(*expr.args.back(), names) : HigherType(type, TypeOf(*expr.args.back(), names));
            return type;
        }
        case ExprKind::Collate:
            return TypeOf(*expr.args[0], names);
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<DataType> ExpressionType(const Expr& expr, NameTypes& names, bool settled) {
    Type type = TypeOf(expr, names);
    if (type) type->name = Lower(type->name);
    return settled ? SettledType(type) : type;
}

}  // namespace sqlstore::local::tsql
