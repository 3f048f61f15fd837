// What a session keeps of its procedures and functions between calls must never outlive the
// module or right it was found for: each change is seen at the very next call, by the session
// that made it and by another one.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/local/LocalServerFixture.h"

namespace {

using sqlstore::engine::BatchResult;
using sqlstore::engine::Connection;
using sqlstore::engine::EngineError;

// Takes the first cell of the last result set. A null cell comes back as "NULL" and an absent row
// as "<no row>", so a failed expectation shows which of the two it was.
std::string Scalar(Connection& connection, const std::string& batch) {
    const BatchResult result = connection.execute(batch);
    if (result.resultSets.empty() || result.resultSets.back().rows.empty()) return "<no row>";
    return result.resultSets.back().rows.front().front().value_or("NULL");
}

// Gives 0 when the batch succeeds, so an expected number also proves that the batch failed.
// Exceptions of other types pass through.
long ErrorNumber(Connection& connection, const std::string& batch) {
    try {
        connection.execute(batch);
    } catch (const EngineError& error) {
        return error.nativeError();
    }
    return 0;
}

// Who changes the module: the session that calls it, or another one.
enum class Changer { Caller, Other };

// Each test runs once per Changer: the caller's session fills whatever it keeps, one of the two
// sessions changes the module, and the caller calls again. When the other session makes the
// change, no statement run in the caller's own session tells it that its copy is stale.
class StoredCodeCache : public ::testing::TestWithParam<Changer> {
protected:
    void SetUp() override {
        caller->execute("CREATE TABLE T (id int PRIMARY KEY, n int)");
        caller->execute("INSERT INTO T VALUES (1, 10), (2, 20)");
    }
    Connection& Changing() { return GetParam() == Changer::Caller ? *caller : *other; }
    // Each call twice before the change, so that whatever a call keeps is kept.
    void CallTwice(const std::string& batch, const std::string& expected) {
        EXPECT_EQ(Scalar(*caller, batch), expected);
        EXPECT_EQ(Scalar(*caller, batch), expected);
    }

    // Declared first because the connections are made from it; they are also destroyed before it.
    LocalServerFixture server;
    std::unique_ptr<Connection> caller = server.Connect();
    std::unique_ptr<Connection> other = server.Connect();
};

TEST_P(StoredCodeCache, AlteredProcedureRunsItsNewBody) {
    caller->execute("CREATE PROCEDURE dbo.ReadOne AS SELECT n FROM T WHERE id = 1");
    CallTwice("EXEC dbo.ReadOne", "10");
    Changing().execute("ALTER PROCEDURE dbo.ReadOne AS SELECT n FROM T WHERE id = 2");
    EXPECT_EQ(Scalar(*caller, "EXEC dbo.ReadOne"), "20");
}

TEST_P(StoredCodeCache, DroppedProcedureIsNotFound) {
    caller->execute("CREATE PROCEDURE dbo.ReadOne AS SELECT n FROM T WHERE id = 1");
    CallTwice("EXEC dbo.ReadOne", "10");
    Changing().execute("DROP PROCEDURE dbo.ReadOne");
    // 2812 is SQL Server's number for a stored procedure that can't be found.
    EXPECT_EQ(ErrorNumber(*caller, "EXEC dbo.ReadOne"), 2812);
    // made again under the same name with another body
    Changing().execute("CREATE PROCEDURE dbo.ReadOne AS SELECT n + 1 FROM T WHERE id = 1");
    // n + 1 gives 11 for the row with 10, so an answer of 10 would betray the dropped body.
    EXPECT_EQ(Scalar(*caller, "EXEC dbo.ReadOne"), "11");
}

TEST_P(StoredCodeCache, RenamedProcedureAnswersToItsNewNameOnly) {
    caller->execute("CREATE PROCEDURE dbo.ReadOne AS SELECT n FROM T WHERE id = 1");
    CallTwice("EXEC dbo.ReadOne", "10");
    Changing().execute("EXEC sp_rename 'dbo.ReadOne', 'ReadFirst'");
    EXPECT_EQ(ErrorNumber(*caller, "EXEC dbo.ReadOne"), 2812);
    EXPECT_EQ(Scalar(*caller, "EXEC dbo.ReadFirst"), "10");
}

TEST_P(StoredCodeCache, ProcedureMadeAfterACallThatFoundNoneIsFound) {
    // Asked for twice before it exists, so that a session that remembers a failed lookup is caught
    // when the procedure appears.
    EXPECT_EQ(ErrorNumber(*caller, "EXEC dbo.Later"), 2812);
    EXPECT_EQ(ErrorNumber(*caller, "EXEC dbo.Later"), 2812);
    Changing().execute("CREATE PROCEDURE dbo.Later AS SELECT 5");
    EXPECT_EQ(Scalar(*caller, "EXEC dbo.Later"), "5");
}

TEST_P(StoredCodeCache, ProcedureReadsTheTableAsAlteredAndDropped) {
    caller->execute("CREATE PROCEDURE dbo.ReadAll AS SELECT * FROM T WHERE id = 1");
    // SELECT * has to be expanded anew: id and n at first, then m as the third column once the
    // table is altered. The procedure's own text doesn't change, so watching the module alone
    // would miss it.
    EXPECT_EQ(caller->execute("EXEC dbo.ReadAll").resultSets.back().columns.size(), 2u);
    EXPECT_EQ(caller->execute("EXEC dbo.ReadAll").resultSets.back().columns.size(), 2u);
    Changing().execute("ALTER TABLE T ADD m int NULL");
    EXPECT_EQ(caller->execute("EXEC dbo.ReadAll").resultSets.back().columns.size(), 3u);
    Changing().execute("DROP TABLE T");
    // 208 is SQL Server's invalid object name: the procedure is still there, but not the table it
    // reads.
    EXPECT_EQ(ErrorNumber(*caller, "EXEC dbo.ReadAll"), 208);
}

TEST_P(StoredCodeCache, AlteredScalarFunctionGivesItsNewValue) {
    caller->execute("CREATE FUNCTION dbo.Twice (@n int) RETURNS int AS BEGIN RETURN @n * 2 END");
    // The rows hold 10 and 20: doubled they sum to 20 + 40 = 60, tripled to 30 + 60 = 90.
    CallTwice("SELECT SUM(dbo.Twice(n)) FROM T", "60");
    Changing().execute("ALTER FUNCTION dbo.Twice (@n int) RETURNS int AS BEGIN RETURN @n * 3 END");
    EXPECT_EQ(Scalar(*caller, "SELECT SUM(dbo.Twice(n)) FROM T"), "90");
    // a parameter of another type: the kept translation was written for an int
    Changing().execute("ALTER FUNCTION dbo.Twice (@n varchar(10)) RETURNS varchar(20) AS BEGIN RETURN @n + @n END");
    // 10 becomes the text '10' and + joins it to itself; added as an int it would be 20.
    EXPECT_EQ(Scalar(*caller, "SELECT dbo.Twice(n) FROM T WHERE id = 1"), "1010");
}

TEST_P(StoredCodeCache, AlteredTableFunctionGivesItsNewRows) {
    caller->execute(
        "CREATE FUNCTION dbo.Around (@n int) RETURNS @t TABLE (m int) AS "
        "BEGIN INSERT INTO @t VALUES (@n - 1) RETURN END");
    // One row for each n: 9 + 19 = 28. The altered function adds 11 and 21, which makes 60.
    CallTwice("SELECT SUM(f.m) FROM T CROSS APPLY dbo.Around(T.n) AS f", "28");
    Changing().execute(
        "ALTER FUNCTION dbo.Around (@n int) RETURNS @t TABLE (m int) AS "
        "BEGIN INSERT INTO @t VALUES (@n - 1) INSERT INTO @t VALUES (@n + 1) RETURN END");
    EXPECT_EQ(Scalar(*caller, "SELECT SUM(f.m) FROM T CROSS APPLY dbo.Around(T.n) AS f"), "60");
    Changing().execute("DROP FUNCTION dbo.Around");
    EXPECT_EQ(ErrorNumber(*caller, "SELECT SUM(f.m) FROM T CROSS APPLY dbo.Around(T.n) AS f"), 208);
}

TEST_P(StoredCodeCache, RenamedFunctionAnswersToItsNewNameOnly) {
    caller->execute("CREATE FUNCTION dbo.Twice (@n int) RETURNS int AS BEGIN RETURN @n * 2 END");
    CallTwice("SELECT dbo.Twice(4)", "8");
    Changing().execute("EXEC sp_rename 'dbo.Twice', 'Double'");
    // For a function called by a two-part name the number is 4121, not the 2812 of a procedure.
    EXPECT_EQ(ErrorNumber(*caller, "SELECT dbo.Twice(4)"), 4121);
    EXPECT_EQ(Scalar(*caller, "SELECT dbo.Double(4)"), "8");
}

INSTANTIATE_TEST_SUITE_P(ByWhoChanges, StoredCodeCache, ::testing::Values(Changer::Caller, Changer::Other),
                         [](const auto& info) {
                             // Puts the case into the test's name, as in
                             // AlteredProcedureRunsItsNewBody/SameSession.
                             return info.param == Changer::Caller ? "SameSession" : "OtherSession";
                         });

// A right taken away is missing at the next call, however often the module ran before.
class StoredCodeRights : public ::testing::Test {
protected:
    void SetUp() override {
        admin->execute("CREATE USER TestPlain FOR LOGIN TestPlain");
        admin->execute("CREATE TABLE T (id int PRIMARY KEY, n int)");
        admin->execute("INSERT INTO T VALUES (1, 10)");
        admin->execute("CREATE PROCEDURE dbo.ReadOne AS SELECT n FROM T WHERE id = 1");
        admin->execute("CREATE FUNCTION dbo.Twice (@n int) RETURNS int AS BEGIN RETURN @n * 2 END");
        admin->execute("GRANT EXECUTE ON dbo.ReadOne TO TestPlain");
        admin->execute("GRANT EXECUTE ON dbo.Twice TO TestPlain");
        // Connects last, when the user and its grants are there. The grants cover EXECUTE alone;
        // no right on T itself is given.
        plain = server.Connect(LocalServerFixture::kPlain, LocalServerFixture::kPlainPassword);
    }

    LocalServerFixture server;
    std::unique_ptr<Connection> admin = server.Connect();
    std::unique_ptr<Connection> plain;
};

TEST_F(StoredCodeRights, RevokedExecuteRefusesTheNextCall) {
    // The second round runs from whatever the first one kept.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Scalar(*plain, "EXEC dbo.ReadOne"), "10");  // the chain covers T
        EXPECT_EQ(Scalar(*plain, "SELECT dbo.Twice(4)"), "8");
    }
    admin->execute("REVOKE EXECUTE ON dbo.ReadOne TO TestPlain");
    admin->execute("REVOKE EXECUTE ON dbo.Twice TO TestPlain");
    // 229 is SQL Server's permission denied. The procedure and the function are unchanged, so a
    // check of the module alone would still let these calls pass.
    EXPECT_EQ(ErrorNumber(*plain, "EXEC dbo.ReadOne"), 229);
    EXPECT_EQ(ErrorNumber(*plain, "SELECT dbo.Twice(4)"), 229);
}

TEST_F(StoredCodeRights, DeniedExecuteRefusesTheNextCallAndAGrantGivesItBack) {
    EXPECT_EQ(Scalar(*plain, "EXEC dbo.ReadOne"), "10");
    admin->execute("DENY EXECUTE ON dbo.ReadOne TO TestPlain");
    EXPECT_EQ(ErrorNumber(*plain, "EXEC dbo.ReadOne"), 229);
    // REVOKE takes the DENY away without giving the right; the GRANT after it does that.
    admin->execute("REVOKE EXECUTE ON dbo.ReadOne TO TestPlain");
    admin->execute("GRANT EXECUTE ON dbo.ReadOne TO TestPlain");
    EXPECT_EQ(Scalar(*plain, "EXEC dbo.ReadOne"), "10");
}

// A function's statements that run from kept translations give what their first run gives:
// values, the conversions to the variables' types, and the errors, at every call.
struct BodyCase {
    // Becomes the suffix of the test's name, where GoogleTest accepts no blanks or dashes.
    const char* name;
    const char* function;  // CREATE FUNCTION dbo.F ...
    const char* call;      // a SELECT of one value
    const char* expected;  // the value, or empty when the call fails
    // 0 stands for a call that succeeds; with another number the test doesn't look at expected.
    long error;            // its error number
};

class StoredCodeBodies : public ::testing::TestWithParam<BodyCase> {
protected:
    LocalServerFixture server;
    std::unique_ptr<Connection> db = server.Connect();
};

TEST_P(StoredCodeBodies, EveryCallGivesTheFirstCallsAnswer) {
    const BodyCase& c = GetParam();
    db->execute(c.function);
    db->execute("CREATE TABLE K (n int)");
    db->execute("INSERT INTO K VALUES (1), (2), (3)");
    // A query over K calls the function for three rows, so kept work can be reused within a call
    // as well as between calls.
    for (int call = 0; call < 3; ++call) {
        if (c.error != 0) {
            EXPECT_EQ(ErrorNumber(*db, c.call), c.error) << "call " << call;
        } else {
            EXPECT_EQ(Scalar(*db, c.call), c.expected) << "call " << call;
        }
    }
}

// LoopAndBranches is a factorial: 1 and 2 come back as they are, 6 is above 5 and gives 60, in all
// 63. VariableTypeConvertsTheValue cuts 'abcdef' to 'abc' at DECLARE and 'abcxyz' to 'abc' again
// at SET. ReturnTypeConvertsTheValue rounds 0.666... to 0.67. In OverflowInAnExpression even n = 1
// passes the largest int, while DivisionByZeroOnOneRow fails only for n = 2. ConversionToAVariable
// builds texts such as 'x1', which are no int. SessionValue adds a nesting level of 1 to 10.
const BodyCase kBodies[] = {
    {"LoopAndBranches",
     "CREATE FUNCTION dbo.F (@n int) RETURNS int AS BEGIN DECLARE @f int = 1, @i int = 1 "
     "WHILE @i <= @n BEGIN SET @f = @f * @i SET @i = @i + 1 END "
     "IF @f > 100 RETURN -1 ELSE IF @f > 5 RETURN @f * 10 RETURN @f END",
     "SELECT SUM(dbo.F(n)) FROM K", "63", 0},
    {"VariableTypeConvertsTheValue",
     "CREATE FUNCTION dbo.F (@s varchar(10)) RETURNS varchar(10) AS BEGIN DECLARE @t varchar(3) = @s "
     "SET @t = @t + 'xyz' RETURN @t END",
     "SELECT dbo.F('abcdef')", "abc", 0},
    {"ReturnTypeConvertsTheValue", "CREATE FUNCTION dbo.F (@n int) RETURNS decimal(5, 2) AS BEGIN RETURN @n / 3.0 END",
     "SELECT dbo.F(2)", "0.67", 0},
    {"OverflowInAnExpression", "CREATE FUNCTION dbo.F (@n int) RETURNS int AS BEGIN RETURN @n + 2147483647 END",
     "SELECT SUM(dbo.F(n)) FROM K", "", 8115},
    {"ConversionToAVariable",
     "CREATE FUNCTION dbo.F (@n int) RETURNS int AS BEGIN DECLARE @d int SET @d = 'x' + CAST(@n AS varchar(5)) "
     "RETURN @d END",
     "SELECT MAX(dbo.F(n)) FROM K", "", 245},
    {"DivisionByZeroOnOneRow", "CREATE FUNCTION dbo.F (@n int) RETURNS int AS BEGIN RETURN 6 / (@n - 2) END",
     "SELECT SUM(dbo.F(n)) FROM K", "", 8134},
    {"NullArgument", "CREATE FUNCTION dbo.F (@n int) RETURNS int AS BEGIN IF @n IS NULL RETURN 0 RETURN @n END",
     "SELECT dbo.F(NULL)", "0", 0},
    {"SessionValue", "CREATE FUNCTION dbo.F (@n int) RETURNS int AS BEGIN RETURN @n + @@NESTLEVEL END",
     "SELECT dbo.F(10)", "11", 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, StoredCodeBodies, ::testing::ValuesIn(kBodies),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
