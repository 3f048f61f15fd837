#include "libs/sqlstore/local/tsql/Arithmetic.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/ServerErrors.h"

namespace sqlstore::local::tsql {

namespace {

[[noreturn]] void Overflow(const char* type)
{
    throw engine::EngineError(std::string("Arithmetic overflow error converting expression to data type ") + type + ".",
                              "22003", 8115);
}

[[noreturn]] void DivideByZero()
{
    throw engine::EngineError("Divide by zero error encountered.", "22012", 8134);
}

double Real(const SqlValue& value)
{
    return value.type == SqlValue::Type::Integer ? static_cast<double>(value.integer) : value.real;
}

enum class Op { Sub, Mul, Div, Mod };

SqlValue Apply(Op op, const SqlValue& a, const SqlValue& b)
{
    if (a.isNull() || b.isNull())
        return SqlValue::Null();
    const SqlValue x = NumericOperand(a), y = NumericOperand(b);
    if (x.type == SqlValue::Type::Integer && y.type == SqlValue::Type::Integer) {
        std::int64_t result = 0;
        switch (op) {
        case Op::Sub:
            if (__builtin_sub_overflow(x.integer, y.integer, &result))
                Overflow("bigint");
            break;
        case Op::Mul:
            if (__builtin_mul_overflow(x.integer, y.integer, &result))
                Overflow("bigint");
            break;
        case Op::Div:
        case Op::Mod:
            if (y.integer == 0)
                DivideByZero();
            if (x.integer == std::numeric_limits<std::int64_t>::min() && y.integer == -1) {
                if (op == Op::Div)
                    Overflow("bigint");
                return SqlValue::Int(0);
            }
            result = op == Op::Div ? x.integer / y.integer : x.integer % y.integer;
            break;
        }
        return SqlValue::Int(result);
    }
    const double dx = Real(x), dy = Real(y);
    switch (op) {
    case Op::Sub:
        return CheckedReal(dx - dy);
    case Op::Mul:
        return CheckedReal(dx * dy);
    case Op::Div:
        if (dy == 0)
            DivideByZero();
        return CheckedReal(dx / dy);
    case Op::Mod:
        if (dy == 0)
            DivideByZero();
        return CheckedReal(std::fmod(dx, dy));
    }
    return SqlValue::Null();
}

template <Op op>
void Binary(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    try {
        ResultSqlValue(ctx, Apply(op, ReadSqliteValue(argv[0]), ReadSqliteValue(argv[1])));
    } catch (const std::exception& error) {
        NoteFunctionError(error.what());
        sqlite3_result_error(ctx, error.what(), -1);
    }
}

void IntResult(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    try {
        const SqlValue value = ReadSqliteValue(argv[0]);
        if (value.type == SqlValue::Type::Integer &&
            (value.integer < std::numeric_limits<std::int32_t>::min() || value.integer > std::numeric_limits<std::int32_t>::max()))
            Overflow("int");
        ResultSqlValue(ctx, value);
    } catch (const std::exception& error) {
        NoteFunctionError(error.what());
        sqlite3_result_error(ctx, error.what(), -1);
    }
}

}  // namespace

SqlValue NumericOperand(const SqlValue& value)
{
    if (value.type != SqlValue::Type::Text)
        return value;
    if (auto i = ParseInteger(value.text))
        return SqlValue::Int(*i);
    if (auto r = ParseReal(value.text))
        return SqlValue::Float(*r);
    throw engine::EngineError("Conversion failed when converting the varchar value '" + MessageText(value.text, 4000) +
                                  "' to data type int.",
                              "22018", 245);
}

SqlValue CheckedReal(double value)
{
    if (!std::isfinite(value))
        Overflow("float");
    return SqlValue::Float(value);
}

void RegisterArithmetic(sqlite3* db)
{
    struct Entry {
        const char* name;
        int args;
        void (*function)(sqlite3_context*, int, sqlite3_value**);
    };
    static constexpr Entry kEntries[] = {
        {"tsql_sub", 2, Binary<Op::Sub>},
        {"tsql_mul", 2, Binary<Op::Mul>},
        {"tsql_div", 2, Binary<Op::Div>},
        {"tsql_mod", 2, Binary<Op::Mod>},
        {"tsql_int", 1, IntResult},
    };
    for (const Entry& entry : kEntries)
        if (sqlite3_create_function_v2(db, entry.name, entry.args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                       entry.function, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw engine::EngineError(std::string("Could not register the function ") + entry.name + ".");
}

}  // namespace sqlstore::local::tsql
