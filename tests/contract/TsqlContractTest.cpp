#include <cctype>

#include "interfaces/rowreader/rowreader.h"
#include "libs/sqlstore/DatabaseAccess.h"
#include "platform/afx/CException.h"
#include "platform/com/ComError.h"
#include "tests/contract/ContractFixture.h"

namespace {

void CreateClients(DB::Database& db, int count) {
    db.Execute("CREATE TABLE Client (nId int NOT NULL PRIMARY KEY, strNotes varchar(100) NULL)");
    for (int i = 1; i <= count; ++i) {
        CString insert;
        insert.Format("INSERT INTO Client (nId, strNotes) VALUES (%d, 'note %d')", i * 10, i);
        db.Execute(insert);
    }
}

TEST_P(EngineContract, UpdatableRecordsetNumbersEveryRowOnce) {
    DBU_REQUIRE_TSQL();
    auto db = OpenDatabase();
    CreateClients(*db, 5);
    {
        DB::Recordset start(*db, "select max( nId ) + 1 from Client");
        ASSERT_FALSE(start.IsNull(0));
        long value = start.GetFieldAsLong(0);
        EXPECT_EQ(value, 51);
        db->Execute("alter table Client add nSeq int");
        DB::Recordset rows(*db, "select nSeq from Client");
        for (; !rows.IsEOF(); rows.MoveNext()) rows.SetFieldAsLong(0, value++);
        EXPECT_EQ(value, 56);  // five rows, each visited once
    }
    const auto rows = Rows("SELECT MIN(nSeq), MAX(nSeq), COUNT(DISTINCT nSeq), COUNT(*) FROM Client");
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"51", "55", "5", "5"}}));
}

TEST_P(EngineContract, UpdatableRecordsetRewritesATextColumnInEveryRow) {
    DBU_REQUIRE_TSQL();
    auto db = OpenDatabase();
    CreateClients(*db, 4);
    {
        DB::Recordset rows(*db, "SELECT [strNotes] FROM [Client]");
        int visited = 0;
        for (; !rows.IsEOF(); rows.MoveNext(), ++visited) {
            CString text = rows.GetFieldAsString(0);
            text.Replace("note", "memo: it's");
            rows.SetFieldAsString(0, text);
        }
        EXPECT_EQ(visited, 4);
    }
    const auto rows = Rows("SELECT strNotes FROM Client ORDER BY nId");
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                        {"memo: it's 1"}, {"memo: it's 2"}, {"memo: it's 3"}, {"memo: it's 4"}}));
}

TEST_P(EngineContract, ExclusiveUseRefusesASecondConnectionAndEndsWithTheObject) {
    DBU_REQUIRE_TSQL();
    {
        auto db = OpenDatabase();
        db->SetExclusive(true, false);
        db->Execute("CREATE TABLE t (n int)");  // the holder goes on working
        EXPECT_THROW(Connect(), sqlstore::engine::ConnectError);
        try {
            rowreader::CConnection::Destroy(rowreader::CConnection::Create(Text().c_str()));
            ADD_FAILURE() << "rowreader connected to a database in single-user use";
        } catch (CException* e) {
            e->Delete();
        }
    }
    EXPECT_NO_THROW(Connect());
}

TEST_P(EngineContract, DatabaseListShowsSingleUserUseWhileItLasts) {
    DBU_REQUIRE_TSQL();
    const std::string query = "SELECT user_access, user_access_desc FROM sys.databases WHERE name = DB_NAME()";
    auto db = OpenDatabase();
    auto access = [&] {
        DB::Recordset rows(*db, query.c_str());
        return std::to_string(rows.GetFieldAsLong(0)) + " " + rows.GetFieldAsString(1).str();
    };
    EXPECT_EQ(access(), "0 MULTI_USER");
    db->SetExclusive(true, false);
    EXPECT_EQ(access(), "1 SINGLE_USER");
    db->SetExclusive(false, false);
    EXPECT_EQ(access(), "0 MULTI_USER");
}

std::string Lower(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

TEST_P(EngineContract, ErrorOfTheSecondStatementFailsTheBatchWithTheServersMessage) {
    DBU_REQUIRE_TSQL();
    auto db = OpenDatabase();
    db->Execute("CREATE TABLE t (n int)");
    try {
        db->Execute("INSERT INTO t (n) VALUES (1)\r\nINSERT INTO NoSuchTable (n) VALUES (2)");
        FAIL() << "the failing second statement was reported as success";
    } catch (const _com_error& e) {
        EXPECT_NE(Lower(e.Description().str()).find("nosuchtable"), std::string::npos) << e.Description().str();
    }
    try {
        db->Execute("SELECT n FROM t\r\nSELECT n FROM NoSuchTable");
        FAIL() << "an error in the second result was reported as success";
    } catch (const _com_error& e) {
        EXPECT_NE(Lower(e.Description().str()).find("nosuchtable"), std::string::npos) << e.Description().str();
    }
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM t"), (std::vector<std::vector<std::string>>{{"1"}}));  // no transaction
}

TEST_P(EngineContract, ErrorRaisedWhileLaterResultsAreReadFailsTheBatch) {
    DBU_REQUIRE_TSQL();
    auto db = OpenDatabase();
    try {
        db->Execute("SELECT 1 AS n\r\nPRINT 'halfway'\r\nRAISERROR('The step failed: 100%% done.', 16, 1)");
        FAIL() << "the late error was reported as success";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Description(), "The step failed: 100% done.");
    }
    // A PRINT alone is a message, not an error.
    const sqlstore::engine::BatchResult printed = Connect()->execute("PRINT 'Security found'");
    EXPECT_EQ(printed.messages, std::vector<std::string>{"Security found"});
}

TEST_P(EngineContract, ProductSchemaTakesLogEntriesBeforeAndAfterTheRunnersColumns) {
    DBU_REQUIRE_TSQL();
    auto db = OpenDatabase();
    for (const std::string& batch : SplitAtGo(ReadFile(DBU_PRODUCT_SCHEMA))) db->Execute(batch.c_str());
    EXPECT_EQ(db->GetBuild(), 2300u);
    db->Execute("UPDATE [USER] SET bViewWhatsNew=1");

    db->AddEntryToUpgradeLog("", "24.0", 2400);  // the runner has not added its columns yet
    db->Execute(
        "IF NOT EXISTS(SELECT * FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'UpgradeLog' AND "
        "COLUMN_NAME = 'strSQLStatement') ALTER TABLE [UpgradeLog] ADD strSQLStatement TEXT");
    db->Execute(
        "IF NOT EXISTS(SELECT * FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'UpgradeLog' AND "
        "COLUMN_NAME = 'strErrorMessage') ALTER TABLE [UpgradeLog] ADD strErrorMessage TEXT");
    db->AddFailedEntryToUpgradeLog("ann", "24.0", 2401, "Invalid object name 'X'.", "SELECT * FROM X");

    const auto failed = Rows(
        "SELECT strSQLStatement, strErrorMessage FROM UpgradeLog WHERE  "
        "DATALENGTH(strErrorMessage) > 0 and strErrorMessage IS NOT NULL");
    EXPECT_EQ(failed, (std::vector<std::vector<std::string>>{{"SELECT * FROM X", "Invalid object name 'X'."}}));
    const auto logged = Rows("SELECT COUNT(*) FROM UpgradeLog WHERE dtUpgraded IS NOT NULL AND nUpgradeLogID > 0");
    EXPECT_EQ(logged, (std::vector<std::vector<std::string>>{{"2"}}));
}

// The product's tables with the runner's two columns, as a run finds them.
void CreateProductTables(DB::Database& db) {
    for (const std::string& batch : SplitAtGo(ReadFile(DBU_PRODUCT_SCHEMA))) db.Execute(batch.c_str());
    db.Execute("ALTER TABLE [UpgradeLog] ADD strSQLStatement TEXT");
    db.Execute("ALTER TABLE [UpgradeLog] ADD strErrorMessage TEXT");
}

using Table = std::vector<std::vector<std::string>>;
constexpr const char* kLogRows =
    "SELECT nUpgradeLogID, strUserName, strVersion, nBuild, strErrorMessage, strSQLStatement FROM UpgradeLog "
    "ORDER BY nUpgradeLogID";

TEST_P(EngineContract, UnfinishedEntryIsMarkedRewrittenAndStampedAwayByItsId) {
    DBU_REQUIRE_TSQL();
    auto db = OpenDatabase();
    CreateProductTables(*db);
    const CString user = "O'Neil ? %s";
    const CString text = "The upgrade did not finish: it was stopped before its last statement.";
    const long first = db->AddUnfinishedEntryToUpgradeLog(user, "24.0", 2400, text);
    const long second = db->AddUnfinishedEntryToUpgradeLog("ann", "24.0", 4294967295u, text);
    EXPECT_GT(first, 0);
    EXPECT_NE(first, second);
    const std::string a = std::to_string(first), b = std::to_string(second);
    EXPECT_EQ(Rows(kLogRows), (Table{{a, user.str(), "24.0", "2400", text.str(), "NULL"},
                                     {b, "ann", "24.0", "-1", text.str(), "NULL"}}));

    // A failure's texts go into the entry; an id that names no entry changes nothing.
    EXPECT_TRUE(db->SetUpgradeLogEntryTexts(second, "Invalid object name 'X'.", "SELECT 'it''s' FROM X -- ?"));
    EXPECT_FALSE(db->SetUpgradeLogEntryTexts(second + 1000, "other", "other"));
    EXPECT_EQ(Rows(kLogRows)[1], (std::vector<std::string>{b, "ann", "24.0", "-1", "Invalid object name 'X'.",
                                                           "SELECT 'it''s' FROM X -- ?"}));

    db->StampUpgrade("24.0 'x'", 2400, true, user, 2400, first);
    EXPECT_EQ(Rows("SELECT Version, nBuild FROM Version"), (Table{{"24.0 'x'", "2400"}}));
    const Table stamped = Rows(kLogRows);
    ASSERT_EQ(stamped.size(), 2u);
    EXPECT_EQ(stamped[0][0], b);
    EXPECT_EQ(stamped[1], (std::vector<std::string>{stamped[1][0], user.str(), "24.0 'x'", "2400", "NULL", "NULL"}));
}

TEST_P(EngineContract, StampThatCannotFinishChangesNothing) {
    DBU_REQUIRE_TSQL();
    struct Case {
        const char* what;
        const char* before;  // run ahead of the stamp; %ld: the unfinished entry's id
        bool entryGone;
    };
    const Case cases[] = {
        {"the unfinished entry was removed", "DELETE FROM UpgradeLog WHERE nUpgradeLogID = %ld", true},
        {"Version holds no row", "DELETE FROM Version", false},
    };
    CreateProductTables(*OpenDatabase());
    for (const Case& c : cases) {
        auto db = OpenDatabase();
        // Each case starts from the product database as made: one Version row, no log entry.
        db->Execute("DELETE FROM UpgradeLog");
        db->Execute("DELETE FROM Version");
        db->Execute("INSERT INTO [Version] ([Version], [nBuild]) VALUES (N'23.0', 2300)");
        const long id = db->AddUnfinishedEntryToUpgradeLog("ann", "24.0", 2400, "unfinished");
        CString before;
        before.Format(c.before, id);
        db->Execute(before);
        const Table version = Rows("SELECT Version, nBuild FROM Version");
        const Table log = Rows(kLogRows);
        EXPECT_THROW(db->StampUpgrade("24.0", 2400, true, "ann", 2400, id), _com_error) << c.what;
        EXPECT_EQ(Rows("SELECT Version, nBuild FROM Version"), version) << c.what;
        EXPECT_EQ(Rows(kLogRows), log) << c.what;
        EXPECT_EQ(log.empty(), c.entryGone) << c.what;
        // The connection is usable again, outside any transaction.
        db->Execute("INSERT INTO UpgradeLog (strUserName) VALUES ('after')");
        db.reset();
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM UpgradeLog WHERE strUserName = 'after'"), (Table{{"1"}})) << c.what;
    }
}

}  // namespace
