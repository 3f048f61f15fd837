/*
 * Runs SQL text against an in-memory SQLite database and checks what scripts and single statements
 * leave behind, in the rows and in the error raised. A failure takes one of two ways out: by
 * default the server layer's own exception, or a caller's report function that is handed the
 * failed statement and throws its own type. The report here stores what it got in a thread-local
 * record before it throws, and the test reads that record afterwards.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "libs/sqlstore/local/server/SqliteFile.h"
#include "libs/sqlstore/local/tsql/errors/ServerError.h"

namespace {

using sqlstore::local::server::RunSqliteScript;
using sqlstore::local::server::RunSqliteScriptQuietly;
using sqlstore::local::server::SqliteStatement;

class SqliteStatementOnMemory : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK); }
    void TearDown() override { sqlite3_close(db); }

    // Gives -1 when the query has no row, so a missing row can't pass for a count of 0.
    long long Count(const char* sql) {
        SqliteStatement query(db, sql);
        return query.step() ? query.number(0) : -1;
    }

    sqlite3* db = nullptr;
};

// What a T-SQL side's report is handed, kept for the test to look at.
struct Seen {
    bool prepared = false;
    int code = 0;
    std::string sql;
};
thread_local Seen t_seen;

struct Reported {};

void Report(sqlite3* db, sqlite3_stmt* failed, std::string_view sql) {
    // The code is read before the throw, while the connection still holds the failure. A null
    // statement means that preparing failed, so nothing was run.
    t_seen = {failed != nullptr, sqlite3_extended_errcode(db), std::string(sql)};
    throw Reported{};
}

TEST_F(SqliteStatementOnMemory, AScriptRunsEachOfItsStatementsPastCommentsAndBlanks) {
    RunSqliteScript(db,
                    "CREATE TABLE T (a INTEGER PRIMARY KEY); -- made first\n"
                    "INSERT INTO T VALUES (1);; /* and then */ INSERT INTO T VALUES (2);\n  ");
    EXPECT_EQ(Count("SELECT count(*) FROM T"), 2);
}

TEST_F(SqliteStatementOnMemory, AFailingStatementOfAScriptIsTheFilesErrorAndStopsTheScript) {
    RunSqliteScript(db, "CREATE TABLE T (a INTEGER PRIMARY KEY); INSERT INTO T VALUES (1)");
    try {
        // 2 goes in, the second 1 breaks the primary key and 3 is not tried, so the table ends
        // with 1 and 2: the script isn't undone as a whole.
        RunSqliteScript(db, "INSERT INTO T VALUES (2); INSERT INTO T VALUES (1); INSERT INTO T VALUES (3)");
        ADD_FAILURE() << "no error";
    } catch (const sqlstore::local::tsql::errors::SqliteFileError& error) {
        // the server layer's own words; the T-SQL side shows its users another text
        EXPECT_EQ(std::string(error.what()).rfind("SQLite error in '", 0), 0u) << error.what();
    }
    EXPECT_EQ(Count("SELECT count(*) FROM T"), 2);
    EXPECT_FALSE(RunSqliteScriptQuietly(db, "INSERT INTO T VALUES (1)"));
    EXPECT_TRUE(RunSqliteScriptQuietly(db, "INSERT INTO T VALUES (4)"));
}

// The T-SQL side tells failures apart by the result code and runs the failed statement again:
// it gets the statement before it is reset, and that statement's own text.
TEST_F(SqliteStatementOnMemory, AReportGetsTheFailedStatementItsCodeAndItsOwnText) {
    RunSqliteScript(db, "CREATE TABLE T (a INTEGER PRIMARY KEY, b TEXT UNIQUE); INSERT INTO T VALUES (1, 'x')");
    EXPECT_THROW(RunSqliteScript(db, "INSERT INTO T VALUES (2, 'y'); INSERT INTO T VALUES (3, 'x')", Report), Reported);
    EXPECT_TRUE(t_seen.prepared);
    EXPECT_EQ(t_seen.code, SQLITE_CONSTRAINT_UNIQUE);
    EXPECT_EQ(t_seen.sql, "INSERT INTO T VALUES (3, 'x')");

    EXPECT_THROW(SqliteStatement(db, "SELECT nope FROM T", Report), Reported);
    EXPECT_FALSE(t_seen.prepared);
    EXPECT_EQ(t_seen.code, SQLITE_ERROR);
    EXPECT_EQ(t_seen.sql, "SELECT nope FROM T");

    // Only the key 1 is taken; 'z' is new to the unique column. As this insert fails, 'z' is still
    // free for the row with key 5.
    EXPECT_EQ(SqliteStatement(db, "INSERT INTO T VALUES (1, 'z')").runForCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
    EXPECT_EQ(SqliteStatement(db, "INSERT INTO T VALUES (5, 'z')").runForCode(), SQLITE_DONE);
}

}  // namespace
