// The fixed T-SQL texts the ODBC engine sends to SQL Server (single-user and multi-user
// use, the Version and UpgradeLog statements, the updatable-cursor batches) run, as they
// are written, on the local engine, and do what they say there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "libs/apputil/ConnectionText.h"
#include "libs/sqlstore/TsqlText.h"
#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/LocalEngine.h"
#include "libs/sqlstore/local/server/ServerFolder.h"
#include "tests/odbc/PrivateOdbcConfig.h"

namespace {

namespace key = apputil::connkey;
namespace tsql = sqlstore::tsql;
using sqlstore::engine::Connection;
using sqlstore::engine::EngineError;
using sqlstore::engine::Value;

class TsqlTextOnLocal : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = odbctest::FreshFolder("local") / "server";
        sqlstore::local::server::ServerFolder::Create(m_folder, true)->CreateDatabase("Quillex");
        m_connection = Open();
    }

    std::unique_ptr<Connection> Open() const {
        return sqlstore::local::openLocalConnection({{key::Engine, "local"},
                                                     {key::DataSource, "Local"},
                                                     {key::ServerFolder, m_folder.string()},
                                                     {key::Database, "Quillex"},
                                                     {key::Integrated, "yes"}});
    }

    std::vector<std::vector<Value>> Rows(const std::string& query) const {
        const auto result = m_connection->execute(query);
        EXPECT_EQ(result.resultSets.size(), 1u) << query;
        return result.resultSets.empty() ? std::vector<std::vector<Value>>{} : result.resultSets.front().rows;
    }

    std::filesystem::path m_folder;
    std::unique_ptr<Connection> m_connection;
};

TEST_F(TsqlTextOnLocal, SingleUserShutsOutASecondConnectionUntilMultiUser) {
    m_connection->execute(tsql::SetSingleUser("Quillex"));
    try {
        Open();
        FAIL() << "a second connection was let in";
    } catch (const EngineError& error) {
        EXPECT_STREQ(error.what(), "Database 'Quillex' is already open and can only have one user at a time.");
    }
    m_connection->execute(tsql::SetMultiUser("Quillex"));
    EXPECT_NO_THROW(Open());
}

TEST_F(TsqlTextOnLocal, SingleUserIsRefusedWhileAnotherConnectionIsIn) {
    const auto other = Open();
    EXPECT_THROW(m_connection->execute(tsql::SetSingleUser("Quillex")), EngineError);
}

TEST_F(TsqlTextOnLocal, VersionIsReadAndWrittenThroughParameters) {
    m_connection->execute(
        "CREATE TABLE [Version] ([Version] nvarchar(50), [nBuild] int, [EngineVersionSupported] int NULL);"
        "INSERT INTO [Version] ([Version], [nBuild]) VALUES ('23.0', 2300)");
    const std::vector<Value> version = {std::string("24.0'; DROP TABLE [Version]; --")};
    EXPECT_EQ(m_connection->execute(tsql::UpdateVersion, version).rowsAffected, 1);
    const std::vector<Value> build = {std::string("2400")};
    EXPECT_EQ(m_connection->execute(tsql::UpdateBuild, build).rowsAffected, 1);
    const auto rows = Rows(std::string(tsql::SelectVersion));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<Value>{version[0], "2400"}));
}

TEST_F(TsqlTextOnLocal, UpgradeLogEntriesKeepEveryCharacterOfTheirValues) {
    m_connection->execute(
        "CREATE TABLE [UpgradeLog] ([id] int IDENTITY(1,1) PRIMARY KEY, [strUserName] nvarchar(128), "
        "[strVersion] nvarchar(50), [nBuild] int)");
    const std::vector<Value> success = {std::string("O'Brien"), std::string("24.0"), std::string("2400")};
    m_connection->execute(tsql::InsertUpgradeLogEntry, success);
    m_connection->execute("ALTER TABLE [UpgradeLog] ADD [strErrorMessage] TEXT NULL, [strSQLStatement] TEXT NULL");
    const std::string error = "Invalid object name 'X'.\r\n100% {failed} ?";
    const std::string statement = "UPDATE X SET a = 'it''s'\r\nWHERE b LIKE '%?%'";
    const std::vector<Value> failure = {std::string("O'Brien"), std::string("24.0"), std::string("2400"), error,
                                        statement};
    m_connection->execute(tsql::InsertFailedUpgradeLogEntry, failure);
    const auto rows = Rows(
        "SELECT [strUserName], [strVersion], [nBuild], [strErrorMessage], [strSQLStatement] FROM [UpgradeLog] ORDER BY "
        "[id]");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<Value>{"O'Brien", "24.0", "2400", std::nullopt, std::nullopt}));
    EXPECT_EQ(rows[1], failure);
}

TEST_F(TsqlTextOnLocal, TheCursorBatchesNumberEveryRowOnceAndStoreTheNumbers) {
    m_connection->execute(
        "CREATE TABLE [T] ([id] int PRIMARY KEY, [s] nvarchar(20));"
        "INSERT INTO [T] VALUES (10, 'a'); INSERT INTO [T] VALUES (20, 'b'); INSERT INTO [T] VALUES (30, 'c');"
        "ALTER TABLE [T] ADD [n] int");
    const std::string cursor = "dbu_cursor_1";
    m_connection->execute(tsql::DeclareUpdateCursor(cursor, "select n from T"));
    m_connection->execute(tsql::OpenCursor(cursor));
    int fetched = 0;
    for (;;) {
        const auto row = m_connection->execute(tsql::FetchNext(cursor));
        if (row.resultSets.empty() || row.resultSets[0].rows.empty()) break;
        ASSERT_LT(++fetched, 10) << "the cursor does not end";
        const std::vector<Value> value = {std::to_string(fetched)};
        m_connection->execute(tsql::UpdateCurrentRow(cursor, "T", "n"), value);
    }
    m_connection->execute(tsql::CloseCursor(cursor));
    m_connection->execute(tsql::DeallocateCursor(cursor));
    EXPECT_EQ(fetched, 3);
    EXPECT_EQ(Rows("SELECT [n] FROM [T] ORDER BY [n]"), (std::vector<std::vector<Value>>{{"1"}, {"2"}, {"3"}}));
}

TEST_F(TsqlTextOnLocal, AClosedCursorCanBeDeclaredAgainUnderItsName) {
    m_connection->execute("CREATE TABLE [T] ([id] int PRIMARY KEY, [s] nvarchar(20)); INSERT INTO [T] VALUES (1, 'x')");
    for (int round = 0; round < 2; ++round) {
        m_connection->execute(tsql::DeclareUpdateCursor("dbu_cursor_2", "SELECT [s] FROM [T]"));
        m_connection->execute(tsql::OpenCursor("dbu_cursor_2"));
        const auto row = m_connection->execute(tsql::FetchNext("dbu_cursor_2"));
        ASSERT_EQ(row.resultSets.size(), 1u);
        EXPECT_EQ(row.resultSets[0].rows.size(), 1u);
        m_connection->execute(tsql::CloseCursor("dbu_cursor_2"));
        m_connection->execute(tsql::DeallocateCursor("dbu_cursor_2"));
    }
}

}  // namespace
