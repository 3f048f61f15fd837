#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "connect/CConnectBase.h"
#include "connect/DataSourceName.h"
#include "connect/EngineVersion.h"
#include "connect/IsSysAdmin.h"
#include "libs/sqlstore/local/server/OsAccount.h"
#include "platform/afx/CommandLine.h"
#include "platform/afx/MessageBox.h"
#include "platform/ui/FrontEnd.h"
#include "tests/apputil/ThrownMessage.h"
#include "tests/support/ScriptedFrontEnd.h"
#include "tests/support/ToolServer.h"

namespace {

using dbutest::DialogAction;
using dbutest::ToolServerEnvironment;

auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ToolServerEnvironment("  <DataSource name=\"Live\" engine=\"local\">\n"
                                                                  "    <Server folder=\"LiveServer\"/>\n"
                                                                  "    <Database>Live</Database>\n"
                                                                  "  </DataSource>\n"));

class TestApp : public CConnectBase {};

void SetCommandLine(std::vector<const char*> args) {
    args.insert(args.begin(), "dbupgrader");
    AfxSetCommandLine(static_cast<int>(args.size()), args.data());
}

// The per-user settings file; removed when content is null.
void SetProductSettings(const char* content) {
    const std::filesystem::path file = ToolServerEnvironment::ProductSettings();
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    if (content == nullptr) return;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

class Connect : public ::testing::Test {
protected:
    void SetUp() override {
        SetCommandLine({});
        SetProductSettings(nullptr);
        AfxSetAppName("Database Upgrader");
    }
    void TearDown() override {
        SetCommandLine({});
        SetProductSettings(nullptr);
    }
};

TEST_F(Connect, TheDataSourceNameComesFromTheCommandLineThenTheSettingThenTheDefault) {
    struct Case {
        std::vector<const char*> args;
        const char* settings;  // the per-user settings file, or none
        const char* expected;
    };
    const Case cases[] = {
        {{}, nullptr, "Quillex"},
        {{}, "[General]\nDatasource=  Live  \n", "Live"},   // trimmed
        {{}, "Datasource=   \n", ""},                       // blanks only: empty, not the default
        {{}, "Other=1\n", "Quillex"},                       // no such value
        {{"/DataSource: Live "}, nullptr, " Live "},        // as given
        {{"/DataSource:"}, "Datasource=Live\n", ""},        // present, empty
        {{"-datasource=Cmd"}, "Datasource=Live\n", "Cmd"},  // the command line wins
        {{"/Autorun"}, "Datasource=Live\n", "Live"},
    };
    for (const Case& c : cases) {
        SetCommandLine(c.args);
        SetProductSettings(c.settings);
        EXPECT_EQ(GetDataSourceName().str(), c.expected) << (c.settings ? c.settings : "(no settings)");
    }
    SetCommandLine({"/DataSource:Live"});
    apputil::CConnectionDetails details = MakeConnectionDetails("someone", "pw");
    EXPECT_EQ(details.GetDataSourceName().str(), "Live");
    EXPECT_EQ(details.GetUserName().str(), "someone");
    EXPECT_EQ(details.GetPassword().str(), "pw");
    EXPECT_FALSE(details.IsIntegratedSecurity());
}

TEST_F(Connect, ConnectionsToAnotherDataSourceThanTheSettingsReadAreStopped) {
    apputil::CDataSourceXML& config = apputil::CDataSourceXML::Instance("Quillex");
    struct Case {
        std::vector<const char*> args;
        const char* settings;
        bool stopped;
    };
    const Case cases[] = {
        {{}, nullptr, false},
        {{}, "Datasource=quillex\n", false},  // names compare as the configuration compares them
        {{"/DataSource:QUILLEX"}, nullptr, false},
        {{}, "Datasource=Live\n", true},
        {{"/DataSource:Live"}, nullptr, true},
        {{"/DataSource:"}, nullptr, true},
    };
    for (const Case& c : cases) {
        SetCommandLine(c.args);
        SetProductSettings(c.settings);
        std::string message = dbutest::ThrownMessage([&] { CheckDataSourceAgreement(config); });
        if (!c.stopped) {
            EXPECT_EQ(message, "no exception");
            continue;
        }
        const std::string other = GetDataSourceName().str();
        EXPECT_NE(message.find("The connections would go to the data source \"" + other +
                               "\", but the database name and the logins were read for the data source \"Quillex\"."),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find("Nothing was sent to the server."), std::string::npos) << message;
        EXPECT_NE(message.find("/DataSource:Quillex"), std::string::npos) << message;
    }
}

// The login order on one server whose rights change between the cases.
class AdminLogin : public Connect {
protected:
    void SetUp() override {
        Connect::SetUp();
        m_scope = std::make_unique<dbu::ui::FrontEndScope>(m_frontEnd);
    }
    void TearDown() override {
        m_scope.reset();
        const std::string server = ToolServerEnvironment::Server();
        dbutest::Tool({"grant-sysadmin", server, ToolServerEnvironment::kAdmin});
        dbutest::Tool({"grant-sysadmin", server, OsAccount()});
        Connect::TearDown();
    }
    static std::string OsAccount() { return sqlstore::local::server::CurrentOsAccountName().value_or(""); }

    dbutest::ScriptedFrontEnd m_frontEnd;
    std::unique_ptr<dbu::ui::FrontEndScope> m_scope;
    TestApp m_app;
};

TEST_F(AdminLogin, AConfiguredSysadminNeedsNoDialog) {
    apputil::CConnectionDetails details;
    EXPECT_TRUE(m_app.GetAdminConnectionDetails(details));
    EXPECT_EQ(details.GetUserName().str(), ToolServerEnvironment::kAdmin);
    EXPECT_FALSE(details.IsIntegratedSecurity());
    EXPECT_TRUE(m_frontEnd.m_dialogsShown.empty());
    EXPECT_TRUE(m_frontEnd.m_messageBoxes.empty());
}

TEST_F(AdminLogin, AConfiguredLoginWithoutSysadminFallsBackToTheOperatingSystemAccount) {
    dbutest::Tool({"revoke-sysadmin", ToolServerEnvironment::Server(), ToolServerEnvironment::kAdmin});
    apputil::CConnectionDetails details;
    EXPECT_TRUE(m_app.GetAdminConnectionDetails(details));
    EXPECT_TRUE(details.IsIntegratedSecurity());
    EXPECT_EQ(details.GetUserName().str(), "");
    EXPECT_TRUE(m_frontEnd.m_dialogsShown.empty());
    EXPECT_TRUE(m_frontEnd.m_messageBoxes.empty());
}

TEST_F(AdminLogin, TheDialogRefusesAnEmptyNameAndAWrongPasswordThenTakesARightOne) {
    const std::string server = ToolServerEnvironment::Server();
    dbutest::Tool({"revoke-sysadmin", server, ToolServerEnvironment::kAdmin});
    dbutest::Tool({"revoke-sysadmin", server, OsAccount()});
    dbutest::Tool({"add-login", server, "Typed"}, "typed-pw\n");
    dbutest::Tool({"grant-sysadmin", server, "Typed"});
    m_frontEnd.QueueDialog({
        DialogAction::Press(IDOK),  // both fields empty
        DialogAction::Type(1004, "Typed"),
        DialogAction::Type(1003, "wrong"),
        DialogAction::Press(IDOK),
        DialogAction::Type(1003, "typed-pw"),
        DialogAction::Press(IDOK),
    });
    apputil::CConnectionDetails details;
    EXPECT_TRUE(m_app.GetAdminConnectionDetails(details));
    EXPECT_EQ(m_frontEnd.m_dialogsShown, std::vector<int>{148});
    EXPECT_EQ(m_frontEnd.m_messageBoxes,
              (std::vector<std::string>{
                  "You must enter a user name!",
                  "The login credentials you have supplied are incorrect or do not have sysadmin rights!"}));
    EXPECT_EQ(details.GetUserName().str(), "Typed");
    EXPECT_EQ(details.GetPassword().str(), "typed-pw");
    EXPECT_FALSE(details.IsIntegratedSecurity());
    dbutest::Tool({"remove-login", server, "Typed"});
}

TEST_F(AdminLogin, CancelAfterAFailedAttemptKeepsTheLastTypedLogin) {
    const std::string server = ToolServerEnvironment::Server();
    dbutest::Tool({"revoke-sysadmin", server, ToolServerEnvironment::kAdmin});
    dbutest::Tool({"revoke-sysadmin", server, OsAccount()});
    m_frontEnd.QueueDialog({DialogAction::Type(1004, "  "), DialogAction::Press(IDOK), DialogAction::Press(IDCANCEL)});
    apputil::CConnectionDetails details;
    EXPECT_FALSE(m_app.GetAdminConnectionDetails(details));
    // A name of blanks is tried, and refused by the server.
    EXPECT_EQ(m_frontEnd.m_messageBoxes,
              std::vector<std::string>{
                  "The login credentials you have supplied are incorrect or do not have sysadmin rights!"});
    EXPECT_EQ(details.GetUserName().str(), "  ");
}

TEST_F(Connect, ARefusedConnectionIsNoSysadmin) {
    EXPECT_FALSE(
        IsSysAdmin(MakeConnectionDetails(ToolServerEnvironment::kAdmin, "not-the-password").GetConnectionString()));
    EXPECT_TRUE(IsSysAdmin(MakeConnectionDetails(ToolServerEnvironment::kAdmin, ToolServerEnvironment::kAdminPassword)
                               .GetConnectionString()));
}

apputil::CConnectionDetails Admin() {
    return apputil::CConnectionDetails("Quillex", ToolServerEnvironment::kAdmin, ToolServerEnvironment::kAdminPassword,
                                       false);
}

TEST_F(Connect, AFailedEarlierRunStopsTheUpgradeWithItsErrorAndStatement) {
    dbutest::ScriptedFrontEnd frontEnd;
    dbu::ui::FrontEndScope scope(frontEnd);
    TestApp app;
    // Without the runner's two columns there is nothing to look for.
    EXPECT_FALSE(app.PreviousUpgradeFailed(Admin()));
    ToolServerEnvironment::Query("ALTER TABLE UpgradeLog ADD strSQLStatement TEXT NULL");
    EXPECT_FALSE(app.PreviousUpgradeFailed(Admin()));
    ToolServerEnvironment::Query("ALTER TABLE UpgradeLog ADD strErrorMessage TEXT NULL");
    ToolServerEnvironment::Query(
        "INSERT INTO UpgradeLog (strUserName, strVersion, nBuild, strSQLStatement, strErrorMessage) VALUES "
        "('a', '24.0', 2310, 'SELECT 1', NULL), ('b', '24.0', 2320, 'SELECT 2', '')");
    EXPECT_FALSE(app.PreviousUpgradeFailed(Admin()));
    EXPECT_TRUE(frontEnd.m_messageBoxes.empty());

    ToolServerEnvironment::Query(
        "INSERT INTO UpgradeLog (strUserName, strVersion, nBuild, strSQLStatement, strErrorMessage) VALUES "
        "('c', '24.0', 2330, 'ALTER TABLE Client ADD x int', 'Invalid object name ''Client''.')");
    EXPECT_TRUE(app.PreviousUpgradeFailed(Admin()));
    EXPECT_EQ(frontEnd.m_messageBoxes,
              std::vector<std::string>{
                  "A previous upgrade of the database failed, please restore a backup and try again. If the database "
                  "upgrade continues to fail then please contact support.\r\n\r\nError: Invalid object name "
                  "'Client'.\r\nSQL: ALTER TABLE Client ADD x int"});
    ToolServerEnvironment::Query("DELETE FROM UpgradeLog");
}

TEST(EngineVersion, TheMajorVersionIsTheNumberBeforeTheFirstDot) {
    const std::pair<const char*, int> cases[] = {
        {"16.0.1000.6", 16}, {"10.50.6000.34", 10},
        {"9.00.5000.00", 9}, {"  12.0", 12},
        {"+11.2", 11},       {"x.1", 0},
        {"16", -1},          {"", -1},
        {"1x6.0", 1},
    };
    for (const auto& [text, major] : cases) {
        CString padded(text);
        while (padded.GetLength() < 255) padded += ' ';
        EXPECT_EQ(MajorEngineVersion(padded), major) << text;
    }
}

TEST_F(Connect, TheEngineVersionIsRecordedForMajorVersionsTenToSixteen) {
    struct Case {
        const char* version;
        std::vector<std::string> appended;
    };
    const Case cases[] = {
        {"10.50.6000.34", {"UPDATE [VERSION] SET [EngineVersionSupported] = 10"}},
        {"16.0.1000.6", {"UPDATE [VERSION] SET [EngineVersionSupported] = 16"}},
        {"13.0.5026.0", {"UPDATE [VERSION] SET [EngineVersionSupported] = 13"}},
        {"9.00.5000.00", {}},
        {"17.0.100.1", {}},
    };
    TestApp app;
    for (const Case& c : cases) {
        dbutest::Tool({"set-product-version", ToolServerEnvironment::Server(), c.version});
        CStringArray statements;  // an empty plan still gets the statement
        apputil::CConnectionDetails details = Admin();
        app.CheckEngineVersion(statements, details);
        std::vector<std::string> got;
        for (const CString& s : statements) got.push_back(s.str());
        EXPECT_EQ(got, c.appended) << c.version;
    }
    CStringArray statements;
    statements.Add("SELECT 1");
    dbutest::Tool({"set-product-version", ToolServerEnvironment::Server(), "11.0.1.1"});
    apputil::CConnectionDetails details = Admin();
    app.CheckEngineVersion(statements, details);
    ASSERT_EQ(statements.GetSize(), 2);
    EXPECT_EQ(statements[1].str(), "UPDATE [VERSION] SET [EngineVersionSupported] = 11");  // the last entry
}

}  // namespace
