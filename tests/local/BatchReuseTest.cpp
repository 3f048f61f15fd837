/*
 * Checks that repeating a batch text gives what fits the present state, not what an earlier run
 * gave. Run turns a batch's outcome into one short string, and Walk feeds it a list of steps in
 * order on the fixture's connection. The steps share that session, so a SET, USE, DROP or CREATE
 * changes what the same SELECT must give afterwards. Tests that need parameters, a second session
 * or a built-up text call Run directly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/local/LocalServerFixture.h"

// A batch sent again runs from the tree its text parsed to before: what it gives must follow the
// session's options, the tables and the database as they are now, as if it were parsed again.
namespace {

using sqlstore::engine::EngineError;
using sqlstore::engine::Value;

struct Step {
    const char* batch;
    const char* expected;  // "columns: row values" of the last result, or "error N"
};

class BatchReuse : public ::testing::Test {
protected:
    // Must stay declared before db: members are initialised in order and db connects through
    // server. Destruction runs the other way round, so the connection goes first.
    LocalServerFixture server;
    std::unique_ptr<sqlstore::engine::Connection> db = server.Connect();

    // Joins the column names with commas, adds a colon, then puts a space before each value:
    // columns a and b with the row 2, 3 give "a,b: 2 3". Row breaks leave no mark, an unnamed
    // column leaves nothing before the colon, and a batch without result sets gives "done". Only
    // EngineError is turned into text; other exceptions reach the test.
    static std::string Run(sqlstore::engine::Connection& connection, const std::string& batch,
                           const std::vector<Value>& params = {}) {
        try {
            const auto result = connection.execute(batch, params);
            if (result.resultSets.empty()) return "done";
            const auto& last = result.resultSets.back();
            std::string text;
            for (const auto& column : last.columns) text += (text.empty() ? "" : ",") + column;
            text += ":";
            for (const auto& row : last.rows)
                for (const auto& value : row) text += " " + value.value_or("NULL");
            return text;
        } catch (const EngineError& error) {
            return "error " + std::to_string(error.nativeError());
        }
    }
    void Walk(const std::vector<Step>& steps) {
        for (const auto& step : steps) EXPECT_EQ(Run(*db, step.batch), step.expected) << step.batch;
    }
};

TEST_F(BatchReuse, FollowsQuotedIdentifier) {
    Walk({{"SELECT \"abc\" AS v", "error 207"},
          {"SET QUOTED_IDENTIFIER OFF", "done"},
          {"SELECT \"abc\" AS v", "v: abc"},
          {"SET QUOTED_IDENTIFIER ON", "done"},
          {"SELECT \"abc\" AS v", "error 207"},
          // the option set inside a batch reaches the next one only
          {"SET QUOTED_IDENTIFIER OFF SELECT \"abc\" AS v", "error 207"},
          {"SELECT \"abc\" AS v", "v: abc"}});
}

TEST_F(BatchReuse, FollowsTheTablesItNames) {
    Walk({{"CREATE TABLE R (a int) INSERT INTO R VALUES (1)", "done"},
          {"SELECT * FROM R", "a: 1"},
          {"DROP TABLE R CREATE TABLE R (a int, b int) INSERT INTO R VALUES (2, 3)", "done"},
          {"SELECT * FROM R", "a,b: 2 3"},
          {"DROP TABLE R", "done"},
          {"SELECT * FROM R", "error 208"}});
}

TEST_F(BatchReuse, FollowsAnotherSessionsChanges) {
    // R is replaced through this second connection, so db's own session runs nothing between its
    // two SELECTs that would tell it of the change.
    auto other = server.Connect();
    EXPECT_EQ(Run(*db, "CREATE TABLE R (a int) INSERT INTO R VALUES (1)"), "done");
    EXPECT_EQ(Run(*db, "SELECT * FROM R"), "a: 1");
    EXPECT_EQ(Run(*other, "DROP TABLE R CREATE TABLE R (c varchar(5)) INSERT INTO R VALUES ('x')"), "done");
    EXPECT_EQ(Run(*db, "SELECT * FROM R"), "c: x");
}

TEST_F(BatchReuse, FollowsTheCurrentDatabase) {
    server.CreateDatabase("Other");
    Walk({{"CREATE TABLE R (a int) INSERT INTO R VALUES (1)", "done"},
          {"SELECT * FROM R", "a: 1"},
          {"USE Other", "done"},
          {"SELECT * FROM R", "error 208"},
          {"CREATE TABLE R (o int) INSERT INTO R VALUES (9)", "done"},
          {"SELECT * FROM R", "o: 9"},
          {"USE Quillex", "done"},
          {"SELECT * FROM R", "a: 1"}});
}

TEST_F(BatchReuse, StartsFromNoneOfTheLastRunsState) {
    // The loop ends with @n at 3, and FETCH without INTO sends the cursor's row to the client as a
    // result with an unnamed column, hence ": 3".
    const char* counting =
        "DECLARE @n int = 1 WHILE @n < 3 SET @n = @n + 1 "
        "DECLARE c CURSOR LOCAL FOR SELECT @n OPEN c FETCH NEXT FROM c CLOSE c DEALLOCATE c";
    Walk({{counting, ": 3"}, {counting, ": 3"}});
}

TEST_F(BatchReuse, ChecksItsParametersEachTime) {
    // One text is sent with one, no, two and again one parameter; the two refusals must not spoil
    // the last run.
    EXPECT_EQ(Run(*db, "SELECT ? AS p", {Value{"5"}}), "p: 5");
    EXPECT_EQ(Run(*db, "SELECT ? AS p"), "error 8178");
    EXPECT_EQ(Run(*db, "SELECT ? AS p", {Value{"5"}, Value{"6"}}), "error 8144");
    EXPECT_EQ(Run(*db, "SELECT ? AS p", {Value{"7"}}), "p: 7");
}

TEST_F(BatchReuse, DynamicSqlOfTheSameTextParsesOnTopOfItsCaller) {
    // shallow enough to be kept as a batch of its own; too deep below a hundred blocks and EXEC
    const std::string shallow = "SELECT " + std::string(28, '(') + "1" + std::string(28, ')');
    std::string nested = "DECLARE @sql nvarchar(max) = N'" + shallow + "' ";
    for (int i = 0; i < 100; ++i) nested += "BEGIN ";
    nested += "EXEC (@sql)";
    for (int i = 0; i < 100; ++i) nested += " END";
    EXPECT_EQ(Run(*db, shallow), ": 1");
    EXPECT_EQ(Run(*db, shallow), ": 1");
    // The same inner text now sits below 100 open blocks, so its 28 parentheses count on top of
    // them. The run after it shows that this failure leaves the plain batch usable.
    EXPECT_EQ(Run(*db, nested), "error 191");
    EXPECT_EQ(Run(*db, shallow), ": 1");
}

}  // namespace
