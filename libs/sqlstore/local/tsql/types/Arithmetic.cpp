/*
 * Carries out T-SQL arithmetic inside SQLite, through functions registered on a connection that
 * SQLite then calls for each operation. A call reads its SQLite values into SqlValue, settles
 * NULL, text and number operands, computes in 64-bit integers or doubles, and raises the server's
 * overflow, divide-by-zero or conversion errors as exceptions, which a shared wrapper turns into
 * SQLite errors. Single operators have functions of their own. Long chains run as a program of two
 * characters per step over a list of values, and their later parts travel as packed blobs that the
 * "->" operator unpacks and applies to the value so far. The functions share no state between
 * calls.
 */
#include "libs/sqlstore/local/tsql/types/Arithmetic.h"

#include "libs/sqlstore/local/tsql/types/DateTime.h"
#include "libs/sqlstore/local/tsql/types/TypeRules.h"
#include "libs/sqlstore/local/tsql/types/TypedText.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <limits>
#include <vector>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"

namespace sqlstore::local::tsql {

namespace {

[[noreturn]] void Overflow(const char* type) {
    throw errors::ArithmeticOverflowFrom("expression", type);
}

// A chain's parts that our translator did not write.
[[noreturn]] void BadChain() {
    throw errors::UnresolvableChain();
}

[[noreturn]] void DivideByZero() {
    throw errors::DivideByZero();
}

// Expects an operand that NumericOperand has already read. A whole number beyond 2^53 may lose its
// lowest digits here.
double Real(const SqlValue& value) {
    return value.type == SqlValue::Type::Integer ? static_cast<double>(value.integer) : value.real;
}

// Addition and xor are left out because they treat operands differently: addition also joins text
// and bytes, and xor works on bigint.
enum class Op { Sub, Mul, Div, Mod };

// NULL is settled before anything else, so NULL / 0 is NULL and not a divide-by-zero error. Two
// whole numbers stay in 64-bit integers, so 7 / 2 is 3; with a real on either side both become
// doubles, so 7.0 / 2 is 3.5.
SqlValue Apply(Op op, const SqlValue& a, const SqlValue& b) {
    if (a.isNull() || b.isNull()) return SqlValue::Null();
    const SqlValue x = NumericOperand(a), y = NumericOperand(b);
    if (x.type == SqlValue::Type::Integer && y.type == SqlValue::Type::Integer) {
        std::int64_t result = 0;
        switch (op) {
            case Op::Sub:
                if (__builtin_sub_overflow(x.integer, y.integer, &result)) Overflow("bigint");
                break;
            case Op::Mul:
                if (__builtin_mul_overflow(x.integer, y.integer, &result)) Overflow("bigint");
                break;
            case Op::Div:
            case Op::Mod:
                if (y.integer == 0) DivideByZero();
                // The smallest bigint divided by -1 does not fit in 64 bits, and C++ leaves both /
                // and % undefined for that pair. The quotient is therefore reported as overflow
                // and the remainder, which is 0, is returned without being computed.
                if (x.integer == std::numeric_limits<std::int64_t>::min() && y.integer == -1) {
                    if (op == Op::Div) Overflow("bigint");
                    return SqlValue::Int(0);
                }
                // C++ truncates towards zero and the remainder takes the dividend's sign: -7 / 2
                // gives -3 and -7 % 2 gives -1.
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
            // Zero must be caught before the division: the infinity or NaN it yields would
            // otherwise be reported by CheckedReal as a float overflow. The same holds for fmod
            // below.
            if (dy == 0) DivideByZero();
            return CheckedReal(dx / dy);
        case Op::Mod:
            if (dy == 0) DivideByZero();
            return CheckedReal(std::fmod(dx, dy));
    }
    return SqlValue::Null();
}

// The two same-type cases come before any numeric reading, so '1' + '2' is the text '12' while 1 +
// '2' is the number 3.
SqlValue Add(const SqlValue& a, const SqlValue& b) {
    if (a.isNull() || b.isNull()) return SqlValue::Null();
    if (a.type == SqlValue::Type::Text && b.type == SqlValue::Type::Text) return SqlValue::Text(a.text + b.text);
    if (a.type == SqlValue::Type::Blob && b.type == SqlValue::Type::Blob) return SqlValue::Bytes(a.text + b.text);
    // a number and text: the text is read as the number's type
    const SqlValue x = NumericOperand(a), y = NumericOperand(b);
    if (x.type == SqlValue::Type::Integer && y.type == SqlValue::Type::Integer) {
        std::int64_t result = 0;
        if (__builtin_add_overflow(x.integer, y.integer, &result)) throw errors::ConversionOverflow("bigint");
        return SqlValue::Int(result);
    }
    return CheckedReal(Real(x) + Real(y));
}

// Callers rule out NULL first, since the integer field is read whatever the conversion returns.
std::int64_t BigintOf(const SqlValue& value) {
    if (value.type == SqlValue::Type::Integer) return value.integer;
    return ConvertValue(value, DataType{"bigint", {}, {}}, false).integer;
}

SqlValue Xor(const SqlValue& a, const SqlValue& b) {
    if (a.isNull() || b.isNull()) return SqlValue::Null();
    return SqlValue::Int(BigintOf(a) ^ BigintOf(b));
}

// A result the operands make an int: beyond int's range it is the server's overflow.
const SqlValue& CheckedInt(const SqlValue& value) {
    // Arithmetic runs in 64 bits, so 2147483647 + 1 arrives here intact as 2147483648 and is
    // refused only by this test. NULL and values that are not Integer pass through unchanged.
    if (value.type == SqlValue::Type::Integer && (value.integer < std::numeric_limits<std::int32_t>::min() ||
                                                  value.integer > std::numeric_limits<std::int32_t>::max()))
        Overflow("int");
    return value;
}

// A whole number of an exact or floating-point type as the double it stands for.
SqlValue AsReal(const SqlValue& value) {
    return value.type == SqlValue::Type::Integer ? SqlValue::Float(static_cast<double>(value.integer)) : value;
}

// datetime + and -: each side a number of days or a date counted from 1900-01-01, as the server
// keeps a datetime; the sum rounded to the type's precision.
SqlValue DateTimeStep(char op, char type, const SqlValue& a, const SqlValue& b) {
    if (a.isNull() || b.isNull()) return SqlValue::Null();
    const DateKind kind = type == kSmallDateTimeStep ? DateKind::SmallDateTime : DateKind::DateTime;
    const char* name = kind == DateKind::SmallDateTime ? "smalldatetime" : "datetime";
    const std::int64_t base = DateTimeMillis(DateTimeParts{});
    const auto millis = [&](const SqlValue& value) -> std::int64_t {
        if (value.type == SqlValue::Type::Integer || value.type == SqlValue::Type::Real) {
            const double days = value.type == SqlValue::Type::Integer ? static_cast<double>(value.integer) : value.real;
            // Written as a negated "less than" so that NaN is refused too. The bound also keeps
            // the product below within 64 bits: 1e7 days is 8.64e14 milliseconds.
            if (!(std::fabs(days) < 1e7)) Overflow(name);
            // A number counts days from the base, so 1.5 becomes the base plus 129600000
            // milliseconds.
            return base + std::llround(days * 86400000.0);
        }
        // Other values are converted with month-day-year order, and the converted date is then
        // read back as year-month-day.
        const SqlValue date = ConvertToDateTime(value, "datetime", "mdy");
        return DateTimeMillis(ReadDateValue(date, "ymd").parts);
    };
    const std::int64_t left = millis(a);
    // Both sides come back as absolute times, so the base is taken off the second to count it
    // once. For 1900-01-03 + 1, left is the base plus two days and offset is one day, which gives
    // 1900-01-04.
    const std::int64_t offset = millis(b) - base;
    const auto fitted = FitDateTime(DateTimeFromMillis(op == '-' ? left - offset : left + offset), kind);
    if (!fitted) Overflow(name);
    return SqlValue::Text(FormatDateTime(*fitted, kind));
}

// One step of a chain: its operator ('+', '-', '*', '/', '%', '^') and its result's type:
// 'i' an int, 'x' a decimal, money or float (whole numbers divide as such), a decimal
// quotient's scale from kQuotientScale, 'n' another.
SqlValue Step(char op, char type, const SqlValue& a, const SqlValue& b) {
    if ((type == kDateTimeStep || type == kSmallDateTimeStep) && (op == '+' || op == '-'))
        return DateTimeStep(op, type, a, b);
    // Whole numbers are made real first, so 7 / 2 in a step of type 'x' gives 3.5 and not the
    // integer quotient 3.
    if (type == 'x' && op == '/') return Apply(Op::Div, AsReal(NumericOperand(a)), AsReal(NumericOperand(b)));
    // The type character itself carries the scale as its distance from kQuotientScale:
    // kQuotientScale + 4 asks for a scale of 4.
    if (op == '/' && type >= kQuotientScale && type <= kQuotientScale + 38) {
        const SqlValue quotient = Apply(Op::Div, AsReal(NumericOperand(a)), AsReal(NumericOperand(b)));
        // A NULL quotient is returned as it is, because its real field holds no result to scale.
        return quotient.isNull() ? quotient : TruncatedToScale(quotient.real, type - kQuotientScale);
    }
    SqlValue result;
    switch (op) {
        case '+':
            result = Add(a, b);
            break;
        case '-':
            result = Apply(Op::Sub, a, b);
            break;
        case '*':
            result = Apply(Op::Mul, a, b);
            break;
        case '/':
            result = Apply(Op::Div, a, b);
            break;
        case '%':
            result = Apply(Op::Mod, a, b);
            break;
        case '^':
            result = Xor(a, b);
            break;
        default:
            BadChain();
    }
    // Called only for its exception. The test follows every 'i' step, so 2147483647 + 1 - 1 fails
    // at the first step even though the final value would fit.
    if (type == 'i') CheckedInt(result);
    return result;
}

// The view points into memory SQLite owns, so it must not outlive the callback. The text is
// fetched before its byte count because fetching may convert the value and change its size. NULL
// gives an empty view.
std::string_view TextArgument(sqlite3_value* value) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value))) : std::string_view();
}

// Applies the program's steps to the accumulated value, one value each, in order.
SqlValue Run(std::string_view program, SqlValue acc, const std::vector<SqlValue>& values, std::size_t from) {
    // Each value from index from onwards needs exactly two program characters, an operator and a
    // type. With from 1, the program "+i*i" and the values 2, 3, 4, the lengths agree (4 = 2 * 2)
    // and the steps give 2 + 3 = 5, then 5 * 4 = 20.
    if (program.size() != 2 * (values.size() - from)) BadChain();
    for (std::size_t i = from; i < values.size(); ++i)
        acc = Step(program[2 * (i - from)], program[2 * (i - from) + 1], acc, values[i]);
    return acc;
}

// C++ exceptions must not unwind through SQLite's C code, so each callback runs its body in here.
// SQLite receives only the message text; NoteFunctionError is given the exception itself. The -1
// tells SQLite to read the message up to its terminating zero.
template <class F>
void Guarded(sqlite3_context* ctx, F body) {
    try {
        body();
    } catch (const std::exception& error) {
        NoteFunctionError(error);
        sqlite3_result_error(ctx, error.what(), -1);
    }
}

// Each operator becomes its own instantiation, giving SQLite a plain function pointer with no user
// data to look up.
template <Op op>
void Binary(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guarded(ctx, [&] { ResultSqlValue(ctx, Apply(op, ReadSqliteValue(argv[0]), ReadSqliteValue(argv[1]))); });
}

void AddFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guarded(ctx, [&] { ResultSqlValue(ctx, Add(ReadSqliteValue(argv[0]), ReadSqliteValue(argv[1]))); });
}

void XorFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guarded(ctx, [&] { ResultSqlValue(ctx, Xor(ReadSqliteValue(argv[0]), ReadSqliteValue(argv[1]))); });
}

// tsql_datetime_days(value, whole): a datetime as the server counts it in numbers, days since
// 1900-01-01 with the time as a fraction; whole: rounded to the nearest day, as CAST to an integer.
void DateTimeDaysFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guarded(ctx, [&] {
        const SqlValue value = ReadSqliteValue(argv[0]);
        if (value.isNull()) {
            ResultSqlValue(ctx, value);
            return;
        }
        // Subtracting the base leaves milliseconds since day zero. Noon on 1900-01-02 is 129600000
        // of them, or 1.5 days; with whole set, llround takes halves away from zero and gives 2.
        const std::int64_t millis = DateTimeMillis(ReadDateValue(value, "ymd").parts) - DateTimeMillis(DateTimeParts{});
        const double days = static_cast<double>(millis) / 86400000.0;
        ResultSqlValue(ctx, sqlite3_value_int(argv[1]) ? SqlValue::Int(std::llround(days)) : SqlValue::Float(days));
    });
}

void IntResult(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // CheckedInt returns a reference to its argument; the temporary it refers to lives until this
    // whole expression ends, so the result is set in time.
    Guarded(ctx, [&] { ResultSqlValue(ctx, CheckedInt(ReadSqliteValue(argv[0]))); });
}

// Starts at 1 because argument 0 is the program, which the callers read themselves.
std::vector<SqlValue> Values(int argc, sqlite3_value** argv) {
    std::vector<SqlValue> values;
    values.reserve(static_cast<std::size_t>(argc));
    for (int i = 1; i < argc; ++i) values.push_back(ReadSqliteValue(argv[i]));
    return values;
}

// tsql_chain(program, v0, v1, ...): v0, then each step with the next value.
void ChainFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Guarded(ctx, [&] {
        // The function is registered for any number of arguments, so SQLite does not check the
        // count; values[0] below needs at least one value after the program.
        if (argc < 2) BadChain();
        const std::vector<SqlValue> values = Values(argc, argv);
        ResultSqlValue(ctx, Run(TextArgument(argv[0]), values[0], values, 1));
    });
}

// The steps of a later part of a chain travel to "->" as bytes: the program, then each value.
constexpr char kSteps[] = "dbu-steps";

void PutBytes(std::string& out, const void* data, std::size_t size) {
    out.append(static_cast<const char*>(data), size);
}

std::string Pack(std::string_view program, const std::vector<SqlValue>& values) {
    // The marker is stored with its terminating zero, and ArrowFunction compares the same number
    // of bytes. Any change to the layout written here must be matched there.
    std::string out(kSteps, sizeof kSteps);
    const std::uint32_t length = static_cast<std::uint32_t>(program.size());
    PutBytes(out, &length, sizeof length);
    out.append(program);
    for (const SqlValue& value : values) {
        // One type byte precedes each value. NULL has nothing more, a number adds its 8 bytes in
        // the machine's own byte order, and text or bytes add an 8-byte length and the content, so
        // 'ab' takes 1 + 8 + 2 = 11 bytes.
        out += static_cast<char>(value.type);
        switch (value.type) {
            case SqlValue::Type::Null:
                break;
            case SqlValue::Type::Integer:
                PutBytes(out, &value.integer, sizeof value.integer);
                break;
            case SqlValue::Type::Real:
                PutBytes(out, &value.real, sizeof value.real);
                break;
            case SqlValue::Type::Text:
            case SqlValue::Type::Blob: {
                const std::uint64_t size = value.text.size();
                PutBytes(out, &size, sizeof size);
                out.append(value.text);
                break;
            }
        }
    }
    return out;
}

// A forward-only reader over bytes it does not own: the blob must outlive it and the views it
// hands out. Every read goes through Bytes, which checks the bounds.
class Unpacker {
public:
    explicit Unpacker(std::string_view bytes) : m_bytes(bytes) {}
    template <class T>
    T Take() {
        T value{};
        // Copied rather than cast, because a number after text of arbitrary length may sit at an
        // unaligned address.
        std::memcpy(&value, Bytes(sizeof value).data(), sizeof value);
        return value;
    }
    std::string_view Bytes(std::size_t size) {
        // Compared with what remains, not by adding size to m_at, since a huge length could wrap
        // the sum. m_at never passes the end, so the subtraction cannot wrap.
        if (size > m_bytes.size() - m_at) BadChain();
        const std::string_view part = m_bytes.substr(m_at, size);
        m_at += size;
        return part;
    }
    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    std::string_view m_bytes;
    std::size_t m_at = 0;
};

// tsql_then(program, v1, ...): the values of a later part, taken before the steps before them ran.
void ThenFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Guarded(ctx, [&] {
        const std::string packed = Pack(TextArgument(argv[0]), Values(argc, argv));
        // SQLITE_TRANSIENT makes SQLite take its own copy, as packed is destroyed when this body
        // returns.
        sqlite3_result_blob64(ctx, packed.data(), packed.size(), SQLITE_TRANSIENT);
    });
}

// acc -> tsql_then(...): the part's steps on the value so far. The operator nests no deeper
// in SQLite's parser however long the chain: left to right, each part after the one before.
void ArrowFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Guarded(ctx, [&] {
        // SQLite gives a null pointer for NULL or an empty blob; the empty view put in its place
        // then fails at the marker.
        const auto* data = static_cast<const char*>(sqlite3_value_blob(argv[1]));
        Unpacker in(std::string_view(data ? data : "", static_cast<std::size_t>(sqlite3_value_bytes(argv[1]))));
        // "->" is also SQLite's JSON operator, so the right side may be something tsql_then did
        // not pack. The marker tells the two apart, and other input is refused.
        if (in.Bytes(sizeof kSteps) != std::string_view(kSteps, sizeof kSteps)) BadChain();
        const std::string_view program = in.Bytes(in.Take<std::uint32_t>());
        std::vector<SqlValue> values;
        while (!in.AtEnd()) {
            SqlValue value;
            value.type = static_cast<SqlValue::Type>(in.Take<char>());
            switch (value.type) {
                case SqlValue::Type::Null:
                    break;
                case SqlValue::Type::Integer:
                    value.integer = in.Take<std::int64_t>();
                    break;
                case SqlValue::Type::Real:
                    value.real = in.Take<double>();
                    break;
                case SqlValue::Type::Text:
                case SqlValue::Type::Blob:
                    value.text = std::string(in.Bytes(in.Take<std::uint64_t>()));
                    break;
                default:
                    BadChain();
            }
            values.push_back(std::move(value));
        }
        // The value so far is the left operand and is not among the packed ones, hence from 0. In
        // tsql_chain('+n', 1, 2) -> tsql_then('*n', 4) the left side gives 3 and this step gives
        // 12.
        ResultSqlValue(ctx, Run(program, ReadSqliteValue(argv[0]), values, 0));
    });
}

}  // namespace

// The whole-number reading is tried first, so '12' keeps integer arithmetic while '1.5' becomes a
// double. Values that are not text, NULL included, come back unchanged; text that is neither kind
// of number is a conversion error.
SqlValue NumericOperand(const SqlValue& value) {
    if (value.type != SqlValue::Type::Text) return value;
    if (auto i = ParseInteger(value.text)) return SqlValue::Int(*i);
    if (auto r = ParseReal(value.text)) return SqlValue::Float(*r);
    throw errors::ConversionToIntFailed(MessageText(value.text, 4000));
}

// Both infinity and NaN count as overflow, so neither is ever stored as a result.
SqlValue CheckedReal(double value) {
    if (!std::isfinite(value)) Overflow("float");
    return SqlValue::Float(value);
}

void RegisterArithmetic(sqlite3* db) {
    struct Entry {
        const char* name;
        int args;
        void (*function)(sqlite3_context*, int, sqlite3_value**);
    };
    // An argument count of -1 accepts any number, which the chain functions need because their
    // length varies.
    static constexpr Entry kEntries[] = {
        {"tsql_sub", 2, Binary<Op::Sub>},  {"tsql_mul", 2, Binary<Op::Mul>},
        {"tsql_div", 2, Binary<Op::Div>},  {"tsql_mod", 2, Binary<Op::Mod>},
        {"tsql_int", 1, IntResult},        {"tsql_datetime_days", 2, DateTimeDaysFunction},
        {"tsql_add", 2, AddFunction},      {"tsql_xor", 2, XorFunction},
        {"tsql_chain", -1, ChainFunction}, {"tsql_then", -1, ThenFunction},
        {"->", 2, ArrowFunction},
    };
    // Functions belong to one connection, so this must run on each connection before SQL that uses
    // them. SQLITE_DETERMINISTIC promises equal results for equal arguments, which lets SQLite
    // reuse a result; a function that reads changing state must not be added under this flag. The
    // first failure throws and leaves the earlier entries registered.
    for (const Entry& entry : kEntries)
        if (sqlite3_create_function_v2(db, entry.name, entry.args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                       entry.function, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw errors::FunctionNotRegistered(entry.name);
}

}  // namespace sqlstore::local::tsql
