// Writes that find no room on the disk, played by capping the database file's size on the
// engine's own connections (PRAGMA max_page_count makes SQLite fail as a full disk does).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

#include "interfaces/sqlstore/sqlstore.h"
#include "libs/sqlstore/DatabaseAccess.h"
#include "libs/sqlstore/local/server/SqliteFile.h"
#include "platform/com/ComError.h"
#include "tests/local/LocalServerFixture.h"

namespace {

using sqlstore::engine::EngineError;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kDatabaseFile = "quillex.db";

class DiskFull : public ::testing::Test {
protected:
    DiskFull() {
        sqlstore::local::server::SetSqliteHooksForTests(
            {[this](sqlite3* handle, const std::filesystem::path& file) { m_open[handle] = file.filename().string(); },
             [this](sqlite3* handle) { m_open.erase(handle); }});
        db = server.Connect();
    }
    ~DiskFull() override { sqlstore::local::server::SetSqliteHooksForTests({}); }

    // The database file can grow no more on the connections open now (SQLite keeps the cap
    // at the file's size); MakeRoom lifts the cap again.
    void Fill() { SetMaxPages(1); }
    void MakeRoom() { SetMaxPages(1073741823); }

    std::filesystem::path DatabasePath() const { return server.Folder() / "databases" / kDatabaseFile; }
    std::string FullDatabaseMessage() const {
        return "Could not allocate space in database 'Quillex' because the disk is full.";
    }

    LocalServerFixture server;
    std::unique_ptr<sqlstore::engine::Connection> db;

private:
    void SetMaxPages(long pages) {
        const std::string pragma = "PRAGMA max_page_count = " + std::to_string(pages);
        for (const auto& [handle, name] : m_open) {
            if (name == kDatabaseFile) {
                ASSERT_EQ(sqlite3_exec(handle, pragma.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
            }
        }
    }

    std::map<sqlite3*, std::string> m_open;  // the engine's live connections, with their file's name
};

const std::string kBigValue = "REPLICATE(CAST('x' AS varchar(max)), 100000)";

TEST_F(DiskFull, AWriteThatFindsNoRoomSaysSoAndTheSameWriteWorksOnceThereIsRoom) {
    db->execute("CREATE TABLE Notes (t varchar(max))");
    struct Case {
        std::string what;
        std::string batch;
        std::string error;
    };
    const Case cases[] = {
        {"a row", "INSERT INTO Notes VALUES (" + kBigValue + ")", FullDatabaseMessage()},
        {"a table", "CREATE TABLE More (a int)", FullDatabaseMessage()},
        // the engine's own catalog inside the database file
        {"a module's text", "CREATE PROCEDURE Long AS SELECT '" + std::string(20000, 'y') + "' AS t",
         "The local engine could not write to '" + DatabasePath().string() + "' because the disk is full."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fill();
        try {
            db->execute(c.batch);
            ADD_FAILURE() << "no error";
        } catch (const EngineError& error) {
            EXPECT_EQ(error.text(), c.error);
            EXPECT_EQ(error.nativeError(), 1105);
            EXPECT_EQ(error.sqlState(), "42000");
        }
        MakeRoom();
        EXPECT_NO_THROW(db->execute(c.batch));
    }
    EXPECT_EQ(db->execute("EXEC Long").resultSets.at(0).rows.at(0).at(0), std::string(20000, 'y'));
}

TEST_F(DiskFull, ATransactionThatSqliteRolledBackIsNoLongerCounted) {
    db->execute("CREATE TABLE Notes (t varchar(max))");
    Fill();
    EXPECT_THROW(db->execute("BEGIN TRAN; INSERT INTO Notes VALUES ('first'); INSERT INTO Notes VALUES (" + kBigValue +
                             "); COMMIT"),
                 EngineError);
    MakeRoom();
    // the session counts a transaction exactly while the first row is still in one
    const auto row = db->execute("SELECT @@TRANCOUNT, (SELECT COUNT(*) FROM Notes)").resultSets.at(0).rows.at(0);
    EXPECT_EQ(row.at(0), row.at(1)) << "@@TRANCOUNT " << row.at(0).value_or("NULL");
    db->execute("IF @@TRANCOUNT > 0 COMMIT");
    db->execute("BEGIN TRAN; INSERT INTO Notes VALUES ('later'); COMMIT");
    db = server.Connect();
    EXPECT_EQ(db->execute("SELECT COUNT(*) FROM Notes WHERE t = 'later'").resultSets.at(0).rows.at(0).at(0), "1");
}

// As the upgrader does it: the run's entry is made first on the run's connection, and after a
// statement failed, a new connection writes the failure's cause into it.
TEST_F(DiskFull, AnUpgradeStoppedByAFullDiskGetsItsCauseIntoItsEntry) {
    const CString unfinished = "The upgrade did not finish: it was stopped before its last statement.";
    const std::string statement =
        "CREATE PROCEDURE [dbo].[Security] WITH ENCRYPTION AS SELECT '" + std::string(20000, 's') + "'";
    std::unique_ptr<DB::Database> run = sqlstore::DatabaseAccess::Open(server.ConnectionText());
    run->Execute(
        "CREATE TABLE [UpgradeLog] ([nUpgradeLogID] int IDENTITY(1,1) PRIMARY KEY, [strUserName] varchar(255), "
        "[strVersion] varchar(50), [nBuild] int, [strErrorMessage] text, [strSQLStatement] text)");
    const long entry = run->AddUnfinishedEntryToUpgradeLog("ann", "24.0", 2400, unfinished);
    Fill();
    CString cause;
    try {
        run->Execute(statement.c_str());
        ADD_FAILURE() << "no error";
    } catch (const _com_error& error) {
        cause = error.Description();
    }
    run.reset();
    MakeRoom();

    std::unique_ptr<DB::Database> after = sqlstore::DatabaseAccess::Open(server.ConnectionText());
    EXPECT_TRUE(after->SetUpgradeLogEntryTexts(entry, cause, statement.c_str()));
    EXPECT_TRUE(after->HoldsFailedUpgrade());
    const auto logged = db->execute("SELECT strErrorMessage FROM UpgradeLog").resultSets.at(0).rows;
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_THAT(logged[0].at(0).value_or(""), HasSubstr("because the disk is full"));
    EXPECT_THAT(logged[0].at(0).value_or(""), Not(HasSubstr("SQLite")));
}

}  // namespace
