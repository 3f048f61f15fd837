#include <gtest/gtest.h>

#include "libs/sqlstore/TsqlText.h"
#include "tests/local/LocalServerFixture.h"

using sqlstore::engine::BatchResult;
using sqlstore::engine::EngineError;
using sqlstore::engine::Value;

namespace {

class UpgraderTexts : public ::testing::Test {
protected:
    LocalServerFixture server;
    std::unique_ptr<sqlstore::engine::Connection> db = server.Connect();

    void SetUp() override {
        db->execute("CREATE TABLE [Version] ([Version] nvarchar(20), [nBuild] int, [EngineVersionSupported] int NULL)");
        db->execute("INSERT INTO [Version] VALUES ('23.0', 100, NULL)");
        db->execute(
            "CREATE TABLE [UpgradeLog] (id int IDENTITY(1,1) PRIMARY KEY, strUserName nvarchar(128), "
            "strVersion nvarchar(20), nBuild int, dtWhen datetime DEFAULT (GETDATE()))");
        db->execute("CREATE TABLE [USER] (strUserId varchar(15), bViewWhatsNew bit)");
        db->execute("INSERT INTO [USER] VALUES ('AdminZento', 0), ('Other', 0)");
    }

    std::optional<std::string> Scalar(const std::string& batch) {
        const BatchResult result = db->execute(batch);
        if (result.resultSets.empty() || result.resultSets.back().rows.empty()) return std::string("<no row>");
        return result.resultSets.back().rows.front().front();
    }
};

constexpr const char* kSetUp1 =
    "IF NOT EXISTS(SELECT * FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'UpgradeLog' AND COLUMN_NAME = "
    "'strSQLStatement') ALTER TABLE [UpgradeLog] ADD strSQLStatement TEXT";
constexpr const char* kSetUp2 =
    "IF NOT EXISTS(SELECT * FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'UpgradeLog' AND COLUMN_NAME = "
    "'strErrorMessage') ALTER TABLE [UpgradeLog] ADD strErrorMessage TEXT";
constexpr const char* kProbe =
    "IF EXISTS(SELECT * FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'UpgradeLog' AND COLUMN_NAME = "
    "'strSQLStatement') AND EXISTS(SELECT * FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'UpgradeLog' AND "
    "COLUMN_NAME = 'strErrorMessage') SELECT 1 ELSE SELECT 0";
constexpr const char* kFailedRun =
    "SELECT strSQLStatement, strErrorMessage FROM UpgradeLog WHERE  DATALENGTH(strErrorMessage) > 0 and "
    "strErrorMessage IS NOT NULL";

}  // namespace

TEST_F(UpgraderTexts, RunnerSetUpAddsTheColumnsOnceAndTheProbeSeesThem) {
    EXPECT_EQ(Scalar(kProbe), "0");
    db->execute(kSetUp1);
    EXPECT_EQ(Scalar(kProbe), "0");
    db->execute(kSetUp2);
    EXPECT_EQ(Scalar(kProbe), "1");
    // a second run finds them and changes nothing
    db->execute(kSetUp1);
    db->execute(kSetUp2);
    db->execute("SET DATEFORMAT dmy");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'upgradelog'"), "7");
}

TEST_F(UpgraderTexts, FailedRunQueryFindsOnlyRowsWithAnErrorText) {
    db->execute(kSetUp1);
    db->execute(kSetUp2);
    const std::vector<Value> ok = {std::string("me"), std::string("24.0"), std::string("101")};
    db->execute(sqlstore::tsql::InsertUpgradeLogEntry, ok);
    EXPECT_EQ(Scalar(kFailedRun), "<no row>");
    const std::vector<Value> failed = {std::string("me"), std::string("24.0"), std::string("101"),
                                       std::string("Invalid object name 'X'.\r\n100%"), std::string("SELECT * FROM X")};
    db->execute(sqlstore::tsql::InsertFailedUpgradeLogEntry, failed);
    const BatchResult result = db->execute(kFailedRun);
    ASSERT_EQ(result.resultSets.at(0).rows.size(), 1u);
    EXPECT_EQ(result.resultSets[0].rows[0][0], "SELECT * FROM X");
    EXPECT_EQ(result.resultSets[0].rows[0][1], "Invalid object name 'X'.\r\n100%");
}

TEST_F(UpgraderTexts, ServerQueriesOfTheChecks) {
    EXPECT_EQ(Scalar("SELECT IS_SRVROLEMEMBER('sysadmin')"), "1");
    const auto version = Scalar("SELECT  CONVERT(char(255), SERVERPROPERTY('productversion'))");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->size(), 255u);
    EXPECT_EQ(version->substr(0, 5), "16.0.");
    db->execute("UPDATE [VERSION] SET [EngineVersionSupported] = 16");
    EXPECT_EQ(Scalar("SELECT  * from [version]"), "23.0");
    EXPECT_EQ(Scalar("SELECT EngineVersionSupported FROM Version"), "16");
    db->execute("UPDATE [USER] SET bViewWhatsNew=1");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM [User] WHERE bViewWhatsNew = 1"), "2");
}

TEST_F(UpgraderTexts, PlainLoginIsNotSysadmin) {
    auto plain = server.Connect(LocalServerFixture::kPlain, LocalServerFixture::kPlainPassword, "master");
    const BatchResult result = plain->execute("SELECT IS_SRVROLEMEMBER('sysadmin')");
    EXPECT_EQ(result.resultSets.at(0).rows.at(0).at(0), "0");
}

TEST_F(UpgraderTexts, VersionStatementsWithParameters) {
    EXPECT_EQ(db->execute(sqlstore::tsql::SelectVersion).resultSets.at(0).rows.at(0).at(1), "100");
    const std::vector<Value> version = {std::string("24.0")};
    EXPECT_EQ(db->execute(sqlstore::tsql::UpdateVersion, version).rowsAffected, 1);
    const std::vector<Value> build = {std::string("4242")};
    EXPECT_EQ(db->execute(sqlstore::tsql::UpdateBuild, build).rowsAffected, 1);
    const auto row = db->execute(sqlstore::tsql::SelectVersion).resultSets.at(0).rows.at(0);
    EXPECT_EQ(row[0], "24.0");
    EXPECT_EQ(row[1], "4242");
}

TEST_F(UpgraderTexts, SingleUserHoldsTheDatabaseUntilTheConnectionEnds) {
    db->execute(sqlstore::tsql::SetSingleUser(LocalServerFixture::kDatabase));
    try {
        server.Connect();
        ADD_FAILURE() << "a second connection was let in";
    } catch (const EngineError& error) {
        EXPECT_STREQ(error.what(), "Database 'Quillex' is already open and can only have one user at a time.");
    }
    db->execute(sqlstore::tsql::SetMultiUser(LocalServerFixture::kDatabase));
    EXPECT_NO_THROW(server.Connect());
    db->execute("ALTER DATABASE [Quillex] SET SINGLE_USER WITH ROLLBACK IMMEDIATE");
    db.reset();
    EXPECT_NO_THROW(server.Connect());
}

TEST_F(UpgraderTexts, SecurityCallAndCompatibilityLevel) {
    try {
        db->execute("{CALL Security}");
        ADD_FAILURE() << "an unknown procedure was called";
    } catch (const EngineError& error) {
        EXPECT_STREQ(error.what(), "Could not find stored procedure 'Security'.");
    }
    db->execute("USE Quillex\r\n");
    db->execute(
        "CREATE PROCEDURE [dbo].[Security] WITH ENCRYPTION AS\r\nBEGIN\r\n  PRINT 'ran at ' + CAST(@@NESTLEVEL AS "
        "varchar(5))\r\nEND");
    // both spellings of the call run the body
    for (const char* call : {"{CALL Security}", "Exec Security"})
        EXPECT_EQ(db->execute(call).messages, std::vector<std::string>{"ran at 1"}) << call;
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sys.procedures WHERE name = 'security'"), "1");
    // the compatibility change of the last script, written with dynamic SQL
    db->execute(
        "DECLARE @v nvarchar(128) = CAST(SERVERPROPERTY('productversion') AS nvarchar(128))\r\n"
        "DECLARE @major int = CAST(LEFT(@v, CHARINDEX('.', @v) - 1) AS int)\r\n"
        "EXEC('ALTER DATABASE [Quillex] SET COMPATIBILITY_LEVEL = ' + CAST(@major * 10 AS varchar(10)))");
    EXPECT_EQ(Scalar("SELECT compatibility_level FROM sys.databases WHERE name = 'quillex'"), "160");
    EXPECT_THROW(db->execute("ALTER DATABASE [Quillex] SET COMPATIBILITY_LEVEL = 155"), EngineError);
}

TEST_F(UpgraderTexts, KeysetCursorRewritesEveryRowOnce) {
    namespace t = sqlstore::tsql;
    db->execute("CREATE TABLE Items (name nvarchar(50), n int)");
    db->execute("INSERT INTO Items VALUES ('a', NULL), ('b', NULL), ('c', NULL)");
    db->execute("ALTER TABLE Items ADD code int");
    db->execute(t::DeclareUpdateCursor("dbu_c1", "SELECT n FROM Items"));
    db->execute(t::OpenCursor("dbu_c1"));
    int value = 42;
    while (true) {
        const BatchResult fetched = db->execute(t::FetchNext("dbu_c1"));
        ASSERT_EQ(fetched.resultSets.size(), 1u);
        if (fetched.resultSets[0].rows.empty()) break;
        const std::vector<Value> params = {std::to_string(value++)};
        EXPECT_EQ(db->execute(t::UpdateCurrentRow("dbu_c1", "Items", "n"), params).rowsAffected, 1);
        ASSERT_LT(value, 50) << "an updated row came back";
    }
    db->execute(t::CloseCursor("dbu_c1"));
    db->execute(t::DeallocateCursor("dbu_c1"));
    const BatchResult all = db->execute("SELECT n FROM Items ORDER BY n");
    ASSERT_EQ(all.resultSets[0].rows.size(), 3u);
    EXPECT_EQ(all.resultSets[0].rows[0][0], "42");
    EXPECT_EQ(all.resultSets[0].rows[2][0], "44");
    EXPECT_THROW(db->execute(t::FetchNext("dbu_c1")), EngineError);
}
