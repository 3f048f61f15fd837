// The walk of the statement list, on an engine that records the order of calls.
#include <algorithm>
#include <cstring>

#include "libs/sqlstore/engine/Engine.h"
#include "platform/afx/MessageBox.h"
#include "tests/run/RunTestSupport.h"

namespace {

using Batches = std::vector<std::string>;

class Runner : public RunTest {
protected:
    // Opens the dialog with Autorun and waits for it to close.
    INT_PTR RunAutorun(TestUpgraderDlg& dialog) {
        m_app.m_bAutorun = true;
        m_frontEnd.OnOpen = [this](dbu::ui::DialogCore& core) { m_pCore = &core; };
        INT_PTR result = dialog.DoModal();
        m_pCore = nullptr;
        return result;
    }

    std::shared_ptr<RecordingServer> m_server = std::make_shared<RecordingServer>();
};

TEST_F(Runner, ListsRunWhatTheyHoldAndMoveTheBarByTheirWholeLength) {
    struct Case {
        const char* name;
        std::vector<const char*> list;
        Batches sent;
        std::vector<int> bar;  // where it stands as each statement starts, then at the end
    };
    const Case cases[] = {
        {"blanks and markers only",
         {"", "   ", " \r\n\t", "**NO_TRANSACTION**", "\t **WITH_TRANSACTION** \r\n"},
         {},
         {0}},
        {"markers in other case or with text are statements",
         {"**no_transaction**", "**NO_TRANSACTION** PRINT 1"},
         {"**no_transaction**", "**NO_TRANSACTION** PRINT 1"},
         {0, 50, 100}},
        {"three of three", {"S1", "S2", "S3"}, {"S1", "S2", "S3"}, {0, 33, 66, 100}},
        {"blank entries count in the length", {"S1", "", "**WITH_TRANSACTION**", "S2"}, {"S1", "S2"}, {0, 25, 100}},
        {"entries are trimmed, backslash n becomes a line end",
         {"  PRINT 'a\\nb\\rc\\td'\r\n"},
         {"PRINT 'a\r\nb\\rc\\td'"},
         {0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server = std::make_shared<RecordingServer>();
        std::vector<int> bar;
        bool walking = false;
        m_server->onExecute = [&](const std::string& batch) {
            walking = walking || batch == "SET DATEFORMAT dmy";
            if (walking && batch != "SET DATEFORMAT dmy" && batch.rfind("ALTER DATABASE", 0) != 0 &&
                batch.rfind("INSERT INTO [UpgradeLog]", 0) != 0)
                bar.push_back(BarNow());
        };
        m_app.m_bUpgradeSucceeded = true;
        CStringArray list = MakeList(c.list);
        TestUpgraderDlg dialog(list, RunEnvironment::Details(), m_server);
        EXPECT_EQ(RunAutorun(dialog), 0);
        Batches all = m_server->Batches();
        ASSERT_GE(all.size(), 4u);
        EXPECT_EQ(all[0], "ALTER DATABASE [Quillex] SET SINGLE_USER WITH NO_WAIT");
        EXPECT_NE(all[1].find("COLUMN_NAME = 'strSQLStatement') ALTER TABLE [UpgradeLog] ADD strSQLStatement TEXT"),
                  std::string::npos);
        EXPECT_NE(all[2].find("COLUMN_NAME = 'strErrorMessage') ALTER TABLE [UpgradeLog] ADD strErrorMessage TEXT"),
                  std::string::npos);
        EXPECT_EQ(all[3], "SET DATEFORMAT dmy");
        // The unfinished entry comes just before the first statement, and only when one runs.
        const auto marks = std::count_if(all.begin(), all.end(), [](const std::string& batch) {
            return batch.rfind("INSERT INTO [UpgradeLog]", 0) == 0;
        });
        EXPECT_EQ(marks, c.sent.empty() ? 0 : 1);
        if (!c.sent.empty() && all.size() > 5) {
            EXPECT_EQ(
                all[4].rfind("INSERT INTO [UpgradeLog] ([strUserName], [strVersion], [nBuild], [strErrorMessage])", 0),
                0u);
            EXPECT_EQ(all[5], c.sent.front());
        }
        EXPECT_EQ(dialog.GetUnfinishedEntryID(), c.sent.empty() ? 0 : 1);
        EXPECT_EQ(TestUpgraderDlg::ListBatches(all), c.sent);
        bar.push_back(BarNow());
        EXPECT_EQ(bar, c.bar);
        EXPECT_TRUE(m_app.m_bUpgradeSucceeded);
        CString error, sql;
        EXPECT_EQ(dialog.GetResult(error, sql), 1);
        EXPECT_TRUE(error.IsEmpty() && sql.IsEmpty());
        EXPECT_EQ(m_frontEnd.LastSeen().texts[1002], "");
        EXPECT_EQ(m_frontEnd.LastSeen().texts[1004], "Upgrading Database...");
        EXPECT_TRUE(BoxTexts().empty());
    }
}

TEST_F(Runner, AnEmptyListOpensNoConnectionAndLeavesTheFlagAlone) {
    CStringArray list;
    TestUpgraderDlg dialog(list, RunEnvironment::Details(), m_server);
    EXPECT_EQ(RunAutorun(dialog), 0);
    EXPECT_TRUE(m_server->Batches().empty());
    EXPECT_TRUE(m_app.m_bUpgradeSucceeded);
    CString error, sql;
    EXPECT_EQ(dialog.GetResult(error, sql), 0);
    EXPECT_FALSE(m_frontEnd.LastSeen().enabled[1001]);
    EXPECT_EQ(m_frontEnd.LastSeen().texts[1004].rfind("If you do not have", 0), 0u);

    CDatabaseUpgraderDlg unshown(&list, RunEnvironment::Details());
    EXPECT_EQ(std::string(unshown.RunUpgrade(true)), "ALTER DATABASE [RuridUzi] SET MULTI_USER WITH NO_WAIT\r\nGO\r\n");
}

TEST_F(Runner, TheTwentyNinthOfAHundredLeavesTheBarAt28) {
    std::vector<std::string> names;
    for (int i = 1; i <= 100; ++i) names.push_back("S" + std::to_string(i));
    std::vector<const char*> entries;
    entries.reserve(names.size());
    for (const std::string& name : names) entries.push_back(name.c_str());
    CStringArray list = MakeList(entries);
    std::map<std::string, int> barBefore;
    m_server->onExecute = [&](const std::string& batch) {
        if (batch == "S29" || batch == "S30" || batch == "S31") barBefore[batch] = BarNow();
    };
    TestUpgraderDlg dialog(list, RunEnvironment::Details(), m_server);
    RunAutorun(dialog);
    EXPECT_EQ(barBefore["S29"], 28);  // after the 28th: 28
    EXPECT_EQ(barBefore["S30"], 28);  // after the 29th: 0.29 * 100 truncates to 28
    EXPECT_EQ(barBefore["S31"], 30);
    EXPECT_EQ(BarNow(), 100);
    std::vector<int> shown = m_frontEnd.LastSeen().progress;
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
}

TEST_F(Runner, TheFailureOfTheThirdOfFiveStopsTheWalkAtFortyAndIsKept) {
    CStringArray list = MakeList({"S1", "S2", "S3", "S4", "S5"});
    m_server->onExecute = [](const std::string& batch) {
        if (batch == "S3") throw sqlstore::engine::EngineError("Invalid object name 'Nowhere'.");
    };
    TestUpgraderDlg dialog(list, RunEnvironment::Details(), m_server);
    RunAutorun(dialog);
    EXPECT_EQ(TestUpgraderDlg::ListBatches(m_server->Batches()), (Batches{"S1", "S2", "S3"}));
    EXPECT_EQ(BarNow(), 40);
    EXPECT_FALSE(m_app.m_bUpgradeSucceeded);
    CString error, sql;
    EXPECT_EQ(dialog.GetResult(error, sql), 1);
    EXPECT_EQ(std::string(error), "Invalid object name 'Nowhere'.");
    EXPECT_EQ(std::string(sql), "S3");
    auto records = dbu::ui::TakeMessageBoxRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "Invalid object name 'Nowhere'.\n\nFailed SQL: S3");
    EXPECT_EQ(records[0].type & MB_TYPEMASK, MB_OK);
}

TEST_F(Runner, PasswordsAreMaskedInTheFailedStatementAndTheErrorTextLongestFirst) {
    // The data-mining password "Adm1n" lies inside the administrator's "Adm1nSecret".
    CStringArray list = MakeList({"CREATE LOGIN [x] WITH PASSWORD = 'Adm1nSecret' -- Std!Pw, Adm1n"});
    m_server->onExecute = [](const std::string& batch) {
        if (batch.rfind("CREATE LOGIN", 0) == 0)
            throw sqlstore::engine::EngineError("Password validation failed for 'Adm1nSecret' (Std!Pw).");
    };
    TestUpgraderDlg dialog(list, RunEnvironment::Details(), m_server);
    RunAutorun(dialog);
    CString error, sql;
    EXPECT_EQ(dialog.GetResult(error, sql), 1);
    EXPECT_EQ(std::string(sql), "CREATE LOGIN [x] WITH PASSWORD = '********' -- ********, ********");
    EXPECT_EQ(std::string(error), "Password validation failed for '********' (********).");
    std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], std::string(error) + "\n\nFailed SQL: " + std::string(sql));
    for (const char* secret : {"Adm1n", "Std!Pw", "Secret"})
        EXPECT_EQ(boxes[0].find(secret), std::string::npos) << secret;
}

TEST_F(Runner, TheDefaultApplicationUsersValuesAreMaskedButNotItsSalt) {
    const std::string statement = std::string("DECLARE @password varbinary(13) = 0x") +
                                  runfixture::kDefaultAppUserPassword + ", @hash varbinary(13) = 0x" +
                                  runfixture::kDefaultAppUserHash +
                                  ", @salt nvarchar(11) = N'12345' SELECT 1 FROM Nowhere";
    CStringArray list = MakeList({statement.c_str()});
    m_server->onExecute = [](const std::string& batch) {
        if (batch.rfind("DECLARE", 0) == 0) throw sqlstore::engine::EngineError("Invalid object name 'Nowhere'.");
    };
    TestUpgraderDlg dialog(list, RunEnvironment::Details(), m_server);
    RunAutorun(dialog);
    CString error, sql;
    EXPECT_EQ(dialog.GetResult(error, sql), 1);
    EXPECT_EQ(std::string(sql),
              "DECLARE @password varbinary(13) = 0x********, @hash varbinary(13) = 0x********, "
              "@salt nvarchar(11) = N'12345' SELECT 1 FROM Nowhere");
}

TEST_F(Runner, GenerateOnlyWritesTheUpgradeAsOneScriptAndExecutesNothingOfTheList) {
    CStringArray list = MakeList({"  A \r\n", "**NO_TRANSACTION**", "", "B", "**WITH_TRANSACTION**"});
    TestUpgraderDlg dialog(list, RunEnvironment::Details(), m_server);
    m_app.m_bUpgradeSucceeded = false;
    CString script = dialog.RunUpgrade(true);
    EXPECT_EQ(std::string(script),
              "ALTER DATABASE [RuridUzi] SET SINGLE_USER WITH NO_WAIT\r\n"
              "GO\r\n"
              "SET DATEFORMAT dmy\r\n"
              "A\r\n"
              "GO\r\n"
              "B\r\n"
              "GO\r\n"
              "ALTER DATABASE [RuridUzi] SET MULTI_USER WITH NO_WAIT\r\n"
              "GO\r\n");
    EXPECT_TRUE(m_server->Batches().empty());
    EXPECT_TRUE(m_app.m_bUpgradeSucceeded);
    CString error, sql;
    EXPECT_EQ(dialog.GetResult(error, sql), 1);
}

TEST_F(Runner, AFailedMacroQueryInGenerateOnlyModeEndsTheScriptAfterTheStatementsBeforeIt) {
    CStringArray list = MakeList({"A", "{{zento_database}} B", "{{create_unique T, nId, S, nValue}} C", "D"});
    m_server->onExecute = [](const std::string& batch) {
        if (batch.find("max(") != std::string::npos) throw sqlstore::engine::EngineError("Invalid object name 'S'.");
    };
    TestUpgraderDlg dialog(list, RunEnvironment::Details(), m_server);
    CString script = dialog.RunUpgrade(true);
    EXPECT_EQ(std::string(script),
              "ALTER DATABASE [RuridUzi] SET SINGLE_USER WITH NO_WAIT\r\nGO\r\nSET DATEFORMAT dmy\r\n"
              "A\r\nGO\r\nQuillex B\r\nGO\r\n"
              "ALTER DATABASE [RuridUzi] SET MULTI_USER WITH NO_WAIT\r\nGO\r\n");
    EXPECT_EQ(m_server->Batches(), (Batches{"select max( nValue ) + 1 from S"}));
    CString error, sql;
    EXPECT_EQ(dialog.GetResult(error, sql), 1);
    EXPECT_EQ(std::string(sql), "{{create_unique T, nId, S, nValue}} C");
    EXPECT_EQ(std::string(error), "Invalid object name 'S'.");
    EXPECT_FALSE(m_app.m_bUpgradeSucceeded);
}

TEST_F(Runner, OtherFailuresAreReportedByTypeAndRecordNothing) {
    struct Case {
        const char* name;
        const char* failingBatch;  // the recording engine fails the batch that starts so
        const char* dataSource;
        int started;
        Batches sent;
    };
    const Case cases[] = {
        {"exclusive use refused", "ALTER DATABASE", "Quillex", 0, {}},
        {"a set-up statement fails", "SET DATEFORMAT", "Quillex", 0, {}},
        {"a configuration error inside a statement block", nullptr, "Nowhere", 1, {"S1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server = std::make_shared<RecordingServer>();
        m_server->onExecute = [&c](const std::string& batch) {
            if (c.failingBatch && batch.rfind(c.failingBatch, 0) == 0)
                throw sqlstore::engine::EngineError("The database is in use.");
        };
        CStringArray list = MakeList({"S1", "USE [{{zento_database}}]", "S3"});
        TestUpgraderDlg dialog(list, RunEnvironment::Details(c.dataSource), m_server);
        RunAutorun(dialog);
        EXPECT_EQ(TestUpgraderDlg::ListBatches(m_server->Batches()), c.sent);
        EXPECT_FALSE(m_app.m_bUpgradeSucceeded);
        CString error, sql;
        EXPECT_EQ(dialog.GetResult(error, sql), c.started);
        EXPECT_TRUE(error.IsEmpty() && sql.IsEmpty());
        std::vector<std::string> boxes = BoxTexts();
        ASSERT_EQ(boxes.size(), 1u);
        if (c.failingBatch) {
            EXPECT_EQ(boxes[0], "The database is in use.");
        } else {
            EXPECT_NE(boxes[0].find("Nowhere"), std::string::npos) << boxes[0];
        }
        EXPECT_EQ(boxes[0].find("Failed SQL"), std::string::npos);
    }
}

TEST_F(Runner, AConnectionThatCannotBeOpenedIsAnotherFailure) {
    RunEnvironment::ResetDatabases();
    CStringArray list = MakeList({"CREATE TABLE T (n int)"});
    TestUpgraderDlg dialog(list, RunEnvironment::Details("Quillex", "wrong password"));
    RunAutorun(dialog);
    EXPECT_FALSE(m_app.m_bUpgradeSucceeded);
    CString error, sql;
    EXPECT_EQ(dialog.GetResult(error, sql), 0);
    std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Login failed"), std::string::npos) << boxes[0];
    EXPECT_EQ(QueryRows("Quillex", "SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = 'T'"), "0\n");
}

TEST_F(Runner, ARunOnTheLocalEngineChangesTheDatabaseAndPreparesTheLog) {
    RunEnvironment::ResetDatabases();
    CStringArray list = MakeList({"CREATE TABLE T (n int, s varchar(20))", "**NO_TRANSACTION**",
                                  "INSERT INTO T VALUES (1, 'one')\\nINSERT INTO T VALUES (2, '{{zento_database}}')"});
    TestUpgraderDlg dialog(list, RunEnvironment::Details());
    RunAutorun(dialog);
    EXPECT_TRUE(m_app.m_bUpgradeSucceeded);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(QueryRows("Quillex", "SELECT n, s FROM T ORDER BY n"), "1|one\n2|Quillex\n");
    EXPECT_EQ(QueryRows("Quillex",
                        "SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'UpgradeLog' AND "
                        "COLUMN_NAME IN ('strSQLStatement', 'strErrorMessage') ORDER BY COLUMN_NAME"),
              "strErrorMessage\nstrSQLStatement\n");
    // The run is marked unfinished until the application stamps it.
    EXPECT_EQ(QueryRows("Quillex",
                        "SELECT nUpgradeLogID, strUserName, strVersion, nBuild, strErrorMessage, "
                        "strSQLStatement FROM UpgradeLog"),
              std::to_string(dialog.GetUnfinishedEntryID()) + "|runner|24.0|2400|" +
                  CDatabaseUpgraderDlg::kUnfinishedRunText + "|NULL\n");
}

}  // namespace
