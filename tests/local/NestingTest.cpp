#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "tests/local/LocalServerFixture.h"

namespace {

using sqlstore::engine::EngineError;

constexpr const char* kTooDeep =
    "Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into smaller queries.";
constexpr const char* kCaseTooDeep = "Case expressions may only be nested to level 10.";

std::string Repeat(const std::string& text, int count) {
    std::string result;
    result.reserve(text.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) result += text;
    return result;
}

// open + count + inner + close * count
std::string Nest(const std::string& open, int count, const std::string& inner, const std::string& close = "") {
    return Repeat(open, count) + inner + Repeat(close, count);
}

struct Answer {
    long error = 0;    // the error's number, 0 when the batch succeeds
    std::string text;  // the error's text, or the first value of the last result, or the last message
    bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    return out << answer.error << " " << answer.text;
}

Answer Ok(std::string text) {
    return {0, std::move(text)};
}

struct NestingCase {
    const char* name;
    std::string batch;
    Answer expected;
};

// Small thread stacks are where a missing limit shows first: run on one, with the sanitizers'
// larger frames when they are on.
constexpr std::size_t kSmallStack = 256 * 1024;

void RunOnSmallStack(const std::function<void()>& work) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, kSmallStack), 0);
    pthread_t thread;
    auto call = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, call, const_cast<std::function<void()>*>(&work)), 0);
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

class Nesting : public ::testing::TestWithParam<NestingCase> {
protected:
    LocalServerFixture server;
    std::unique_ptr<sqlstore::engine::Connection> db = server.Connect();

    Answer Run(const std::string& batch) {
        Answer answer;
        RunOnSmallStack([&] {
            try {
                const auto result = db->execute(batch);
                if (!result.resultSets.empty() && !result.resultSets.back().rows.empty())
                    answer.text = result.resultSets.back().rows.front().front().value_or("NULL");
                else if (!result.messages.empty())
                    answer.text = result.messages.back();
                else
                    answer.text = "<none>";
            } catch (const EngineError& error) {
                answer = {error.nativeError(), error.what()};
            }
        });
        return answer;
    }
};

TEST_P(Nesting, GivesTheResultOrRefusesInSqlServersWords) {
    EXPECT_EQ(Run(GetParam().batch), GetParam().expected);
    // The connection carries on.
    EXPECT_EQ(Run("SELECT 7"), Ok("7"));
}

const Answer kDeep{191, kTooDeep};
const Answer kDeepCase{125, kCaseTooDeep};

INSTANTIATE_TEST_SUITE_P(
    Shapes, Nesting,
    ::testing::Values(
        NestingCase{"Parentheses", "SELECT " + Nest("(", 20, "1", ")"), Ok("1")},
        NestingCase{"EightThousandParentheses", "SELECT " + Nest("(", 8000, "1", ")"), kDeep},
        NestingCase{"CaseAtSqlServersLimit", "SELECT " + Nest("CASE WHEN 1 = 1 THEN ", 10, "'x'", " END"), Ok("x")},
        NestingCase{"CasePastSqlServersLimit", "SELECT " + Nest("CASE WHEN 1 = 1 THEN ", 11, "'x'", " END"), kDeepCase},
        NestingCase{"CaseInTheCondition", "SELECT " + Nest("CASE WHEN ", 11, "1 = 1", " THEN 1 END = 1"), kDeepCase},
        NestingCase{"TenThousandCases", "SELECT " + Nest("CASE 1 WHEN 1 THEN ", 10000, "2", " END"), kDeepCase},
        NestingCase{"Isnull", "SELECT " + Nest("ISNULL(", 10, "NULL", ", 'y')"), Ok("y")},
        NestingCase{"TenThousandIsnull", "SELECT " + Nest("ISNULL(", 10000, "1", ", 0)"), kDeep},
        NestingCase{"Subqueries", "SELECT " + Nest("(SELECT ", 8, "3", ")"), Ok("3")},
        NestingCase{"SubqueriesPastSqlServersLimit", "SELECT " + Nest("(SELECT ", 33, "3", ")"), kDeep},
        NestingCase{"TenThousandSubqueries", "SELECT " + Nest("(SELECT ", 10000, "3", ")"), kDeep},
        NestingCase{"Exists", "IF " + Nest("EXISTS (SELECT 1 WHERE ", 8, "1 = 1", ")") + " PRINT 'e'", Ok("e")},
        NestingCase{"TenThousandExists", "IF " + Nest("EXISTS (SELECT 1 WHERE ", 10000, "1 = 1", ")") + " PRINT 'e'",
                    kDeep},
        NestingCase{"InSubqueries", "SELECT 1 WHERE " + Nest("1 IN (SELECT ", 10000, "1", ")"), kDeep},
        NestingCase{"DerivedTables", "SELECT a FROM " + Nest("(SELECT a FROM ", 5, "(SELECT 4 AS a) t", ") t"),
                    Ok("4")},
        NestingCase{"TenThousandDerivedTables",
                    "SELECT a FROM " + Nest("(SELECT a FROM ", 10000, "(SELECT 4 AS a) t", ") t"), kDeep},
        NestingCase{"ParenthesesAroundATable", "SELECT TOP 1 'o' FROM " + Nest("(", 10000, "sys.objects", ")"), kDeep},
        NestingCase{"Blocks", Nest("BEGIN ", 50, "PRINT 'b'", " END"), Ok("b")},
        NestingCase{"HundredThousandBlocks", Nest("BEGIN ", 100000, "PRINT 'b'", " END"), kDeep},
        NestingCase{"Ifs", Repeat("IF 1 = 1 ", 50) + "PRINT 'i'", Ok("i")},
        NestingCase{"HundredThousandIfs", Repeat("IF 1 = 1 ", 100000) + "PRINT 'i'", kDeep},
        NestingCase{"ElseIfs", "IF 1 = 0 PRINT 'no'" + Repeat(" ELSE IF 1 = 0 PRINT 'no'", 40) + " ELSE PRINT 'z'",
                    Ok("z")},
        NestingCase{"TenThousandElseIfs",
                    "IF 1 = 0 PRINT 'no'" + Repeat(" ELSE IF 1 = 0 PRINT 'no'", 10000) + " ELSE PRINT 'z'", Ok("z")},
        NestingCase{"HundredThousandWhiles", Repeat("WHILE 1 = 0 ", 100000) + "PRINT 'w'", kDeep},
        NestingCase{"Minus", "SELECT " + Repeat("- ", 20) + "5", Ok("5")},
        NestingCase{"HundredThousandMinus", "SELECT " + Repeat("- ", 100000) + "5", kDeep},
        NestingCase{"HundredThousandTilde", "SELECT " + Repeat("~", 100000) + "5", kDeep},
        NestingCase{"HundredThousandNot", "IF " + Repeat("NOT ", 100000) + "1 = 1 PRINT 'n'", kDeep},
        NestingCase{"Sum", "SELECT 1" + Repeat(" + 1", 10), Ok("11")},
        NestingCase{"ThousandTermSum", "SELECT 1" + Repeat(" + 1", 999), Ok("1000")},
        NestingCase{"ThousandConcatenations", "SELECT LEN('a'" + Repeat(" + 'a'", 999) + ")", Ok("1000")},
        // each value that may fail is taken after the steps before it: SQLite recurses once for each
        NestingCase{"HundredCasts", "SELECT CAST(1 AS int)" + Repeat(" + CAST(1 AS int)", 99), Ok("100")},
        NestingCase{"HundredCastsInDynamicSql",
                    "DECLARE @sql nvarchar(max) = N'SELECT CAST(1 AS int)" + Repeat(" + CAST(1 AS int)", 99) + "'; " +
                        Nest("BEGIN ", 20, "EXEC (@sql)", " END"),
                    Ok("100")},
        NestingCase{"ThousandCasts", "SELECT CAST(1 AS int)" + Repeat(" + CAST(1 AS int)", 999), kDeep},
        NestingCase{"OverflowLateInALongSum",
                    "SELECT 2147483600" + Repeat(" + 1", 200),
                    {8115, "Arithmetic overflow error converting expression to data type int."}},
        NestingCase{"HundredThousandSum", "SELECT 1" + Repeat(" + 1", 100000), kDeep},
        NestingCase{"HundredThousandAnd", "IF 1 = 1" + Repeat(" AND 1 = 1", 100000) + " PRINT 'a'", Ok("a")},
        NestingCase{"HundredThousandOr", "IF 1 = 0" + Repeat(" OR 1 = 0", 100000) + " OR 1 = 1 PRINT 'o'", Ok("o")},
        NestingCase{"HundredThousandProducts", "SELECT 1" + Repeat(" * 1", 100000), kDeep},
        NestingCase{"DynamicSqlParsesOnTopOfItsCaller",
                    "DECLARE @sql nvarchar(max) = N'SELECT " + Nest("(", 8000, "1", ")") + "'; " +
                        Nest("BEGIN ", 20, "EXEC (@sql)", " END"),
                    kDeep}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NestingLimit, TheRefusedBatchLeavesNoTable) {
    LocalServerFixture server;
    auto db = server.Connect();
    EXPECT_THROW(db->execute("CREATE TABLE Early (a int); SELECT " + Nest("(", 8000, "1", ")")), EngineError);
    const auto result = db->execute("SELECT COUNT(*) FROM sys.objects WHERE name = 'Early'");
    EXPECT_EQ(result.resultSets.back().rows.front().front(), "0");
}

}  // namespace
