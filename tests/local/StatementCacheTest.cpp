#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "libs/sqlstore/local/server/SqliteFile.h"
#include "libs/sqlstore/local/server/StatementCache.h"
#include "tests/local/LocalServerFixture.h"

using sqlstore::local::server::SqliteFile;
using sqlstore::local::server::StatementCache;

namespace {

class StatementCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = std::filesystem::temp_directory_path() /
                 ("dbu-cache-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
        std::filesystem::remove(m_path);
        file = std::make_unique<SqliteFile>(m_path, SqliteFile::Mode::CreateNew);
        file->exec("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2), (3);");
    }
    void TearDown() override {
        file.reset();
        std::filesystem::remove(m_path);
    }
    sqlite3_stmt* Acquire(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(file->statements().Acquire(sql, &stmt), SQLITE_OK) << sql;
        return stmt;
    }

    std::filesystem::path m_path;
    std::unique_ptr<SqliteFile> file;
};

TEST_F(StatementCacheTest, ReleasedStatementLeftMidwayHoldsNoLock) {
    sqlite3_stmt* select = Acquire("SELECT x FROM t");
    ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);  // rows left unread: a read transaction is open
    file->statements().Release(select);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(m_path.c_str(), &other), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(other, "INSERT INTO t VALUES (4)", nullptr, nullptr, &error);
    sqlite3_free(error);
    sqlite3_close(other);
    EXPECT_EQ(rc, SQLITE_OK);
}

TEST_F(StatementCacheTest, SameTextInUseGetsStatementOfItsOwn) {
    sqlite3_stmt* outer = Acquire("SELECT x FROM t ORDER BY x");
    ASSERT_EQ(sqlite3_step(outer), SQLITE_ROW);
    sqlite3_stmt* inner = Acquire("SELECT x FROM t ORDER BY x");
    ASSERT_NE(inner, outer);
    ASSERT_EQ(sqlite3_step(inner), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(inner, 0), 1);
    file->statements().Release(inner);
    // the outer walk goes on where it was
    ASSERT_EQ(sqlite3_step(outer), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(outer, 0), 2);
    file->statements().Release(outer);
}

TEST_F(StatementCacheTest, ReusedStatementStartsWithoutTheLastValues) {
    sqlite3_stmt* first = Acquire("SELECT ?");
    sqlite3_bind_int(first, 1, 5);
    ASSERT_EQ(sqlite3_step(first), SQLITE_ROW);
    file->statements().Release(first);

    sqlite3_stmt* again = Acquire("SELECT ?");
    EXPECT_EQ(again, first);
    ASSERT_EQ(sqlite3_step(again), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_type(again, 0), SQLITE_NULL);
    file->statements().Release(again);
}

TEST_F(StatementCacheTest, ManyTextsAndAFailingOneLeaveTheCacheSound) {
    for (int i = 0; i < 300; ++i) {
        sqlite3_stmt* stmt = Acquire("SELECT " + std::to_string(i % 200));
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(stmt, 0), i % 200);
        file->statements().Release(stmt);
    }
    sqlite3_stmt* bad = nullptr;
    EXPECT_NE(file->statements().Acquire("SELECT FROM", &bad), SQLITE_OK);
    EXPECT_EQ(bad, nullptr);
    file->statements().Release(bad);
}

// A kept statement follows the table it reads when the table is made again with other columns.
TEST(LocalStatementReuse, SelectAfterTableIsRemadeSeesItsNewShape) {
    LocalServerFixture server;
    auto connection = server.Connect();
    connection->execute("CREATE TABLE Shape (a int)");
    connection->execute("INSERT INTO Shape VALUES (1)");
    ASSERT_EQ(connection->execute("SELECT * FROM Shape").resultSets.at(0).columns.size(), 1u);
    connection->execute("DROP TABLE Shape");
    connection->execute("CREATE TABLE Shape (a int, b nvarchar(10))");
    connection->execute("INSERT INTO Shape VALUES (2, N'two')");
    const auto result = connection->execute("SELECT * FROM Shape");
    ASSERT_EQ(result.resultSets.at(0).columns.size(), 2u);
    ASSERT_EQ(result.resultSets.at(0).rows.size(), 1u);
    EXPECT_EQ(result.resultSets.at(0).rows[0][1], std::optional<std::string>("two"));
}

}  // namespace
