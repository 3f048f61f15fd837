#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interfaces/apputil/apputil.h"
#include "tests/app/AppTestSupport.h"

namespace {

using apptest::AppRun;
using dbutest::ToolServerEnvironment;

auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ToolServerEnvironment);

class SecurityCreation : public ::testing::Test {
protected:
    void SetUp() override {
        ToolServerEnvironment::Query("IF OBJECT_ID('SecLog') IS NOT NULL DROP TABLE [SecLog]");
        ToolServerEnvironment::Query("CREATE TABLE [SecLog] ([n] int IDENTITY(1,1) NOT NULL, [s] nvarchar(40) NULL)");
        ToolServerEnvironment::Query("IF OBJECT_ID('FailHere') IS NOT NULL DROP TABLE [FailHere]");
        ToolServerEnvironment::Query("IF OBJECT_ID('Security') IS NOT NULL DROP PROCEDURE [Security]");
        ::unsetenv("DBUPGRADER_SQLPWD");
    }
    static std::string Log() { return ToolServerEnvironment::Query("SELECT [s] FROM [SecLog] ORDER BY [n]"); }
    static std::string PasswordKey() { return std::string("/SQLPwd:") + ToolServerEnvironment::kAdminPassword; }
};

TEST_F(SecurityCreation, TheNineScriptsRunInTheirOrderAsOneText) {
    CDatabaseUpgraderApp app;
    app.m_strDatabaseName = "Quillex";
    CStringArray statements;
    app.BuildSecurityStatements(statements);
    std::vector<std::string> batches;
    for (const CString& s : statements) batches.push_back(s.str());
    // 153 ends without a separator line: its last batch and the first of 143 are one batch.
    EXPECT_EQ(batches,
              (std::vector<std::string>{
                  "CREATE PROCEDURE [Security] AS INSERT INTO [SecLog] ([s]) VALUES ('Security')\r\n",
                  "\r\nINSERT INTO [SecLog] ([s]) VALUES ('142 Quillex')\r\n",
                  "\r\nINSERT INTO [SecLog] ([s]) VALUES ('153')\r\nINSERT INTO [SecLog] ([s]) VALUES ('143')\r\n",
                  "\r\nINSERT INTO [SecLog] ([s]) VALUES ('154')\r\n",
                  "\r\nINSERT INTO [SecLog] ([s]) VALUES ('144')\r\n",
                  // One script's line in two literals.
                  ("\r\nIF EXISTS (SELECT * FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = 'FailHere') "
                   "RAISERROR('Stopped at 144.', 16, 1)\r\n"),
                  "\r\nINSERT INTO [SecLog] ([s]) VALUES ('145')\r\n",
                  "\r\nINSERT INTO [SecLog] ([s]) VALUES ('146')\r\n",
                  "\r\nINSERT INTO [SecLog] ([s]) VALUES ('155')\r\n",
                  "\r\nINSERT INTO [SecLog] ([s]) VALUES ('156')\r\n",
                  "\r\n",
              }));
}

// What a run that made everything says: the data source names only its administrator.
constexpr const char* kCreated =
    "Security was created on the database 'Quillex': the security procedure ran and made the logins of the data "
    "source (QuillexAdmin), their database users, roles and grants.";

// The final "Exec Security" runs the procedure that script 142 made: its row comes last.
TEST_F(SecurityCreation, EveryBatchIsSentInOrderAndTheProcedureCallComesLast) {
    const std::string password = PasswordKey();
    AppRun run({"/CreateSecurity", "/SQLLogin:QuillexAdmin", password.c_str(), "/GenerateScript", "/Autorun"});
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(run.frontEnd.m_messageBoxes, std::vector<std::string>{kCreated});
    EXPECT_TRUE(run.frontEnd.m_dialogsShown.empty());
    EXPECT_EQ(Log(), "s\n142 Quillex\n153\n143\n154\n144\n145\n146\n155\n156\nSecurity\n");
    EXPECT_EQ(run.app.m_strDatabaseName.str(), "Quillex");
}

TEST_F(SecurityCreation, AFailingBatchStopsTheRest) {
    ToolServerEnvironment::Query("CREATE TABLE [FailHere] ([n] int)");
    const std::string password = PasswordKey();
    AppRun run({"/CreateSecurity", "/SQLLogin:QuillexAdmin", password.c_str()});
    EXPECT_EQ(run.Run(), 1);
    EXPECT_EQ(run.frontEnd.m_messageBoxes, std::vector<std::string>{"Stopped at 144."});
    EXPECT_EQ(Log(), "s\n142 Quillex\n153\n143\n154\n144\n");
}

TEST_F(SecurityCreation, ThePasswordComesFromTheEnvironmentWhenTheKeyIsAbsent) {
    struct Case {
        const char* key;          // the SQLPwd key, or none
        const char* environment;  // DBUPGRADER_SQLPWD, or unset
        bool connects;
    };
    const Case cases[] = {
        {nullptr, ToolServerEnvironment::kAdminPassword, true},
        {"wrong", ToolServerEnvironment::kAdminPassword, false},  // the key wins
        {ToolServerEnvironment::kAdminPassword, "wrong", true},
        {nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        ToolServerEnvironment::Query("DELETE FROM [SecLog]");
        ToolServerEnvironment::Query("IF OBJECT_ID('Security') IS NOT NULL DROP PROCEDURE [Security]");
        std::string key = c.key ? std::string("/SQLPwd:") + c.key : std::string("/NoGrant");
        if (c.environment) ::setenv("DBUPGRADER_SQLPWD", c.environment, 1);
        AppRun run({"/CreateSecurity", "/SQLLogin:QuillexAdmin", key.c_str()});
        EXPECT_EQ(run.Run(), c.connects ? 0 : 1) << key;
        EXPECT_EQ(Log() != "s\n", c.connects) << key;
        if (c.connects) {
            EXPECT_EQ(run.frontEnd.m_messageBoxes, std::vector<std::string>{kCreated}) << key;
            EXPECT_EQ(Log().substr(Log().size() - 9), "Security\n") << key;
        } else {
            ASSERT_EQ(run.frontEnd.m_messageBoxes.size(), 1u);
            EXPECT_EQ(run.frontEnd.m_messageBoxes[0].find(ToolServerEnvironment::kAdminPassword), std::string::npos);
        }
        EXPECT_EQ(std::getenv("DBUPGRADER_SQLPWD"), nullptr) << "not left for programs started later";
    }
}

TEST(CommandLineSecret, ThePasswordLeavesTheProcessArgumentsButNotTheProgram) {
    char program[] = "dbupgrader";
    char login[] = "/SQLLogin:admin";
    char password[] = "/SQLPwd:s3cret";
    char dashed[] = "--sqlpwd=other";
    char lookalike[] = "/SQLPwdX:keep";
    char* argv[] = {program, login, password, dashed, lookalike, nullptr};
    AfxSetCommandLine(5, argv);
    AfxSetProcessArgumentStorage(5, argv);
    AfxHideCommandLineValue("SQLPwd");
    EXPECT_STREQ(password, "/SQLPwd:");
    EXPECT_EQ(std::memcmp(password, "/SQLPwd:\0\0\0\0\0\0", sizeof password), 0);
    EXPECT_STREQ(dashed, "--sqlpwd=");
    EXPECT_STREQ(lookalike, "/SQLPwdX:keep");
    EXPECT_STREQ(login, "/SQLLogin:admin");
    CString value;
    ASSERT_TRUE(apputil::GetCommandLineArg("SQLPwd", value));  // the program's own copy
    EXPECT_STREQ(value, "other");
    AfxSetProcessArgumentStorage(0, nullptr);
}

}  // namespace
