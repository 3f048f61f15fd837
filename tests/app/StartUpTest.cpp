#include <string>
#include <vector>

#include "tests/app/AppTestSupport.h"

namespace {

using apptest::AppRun;
using dbutest::DialogAction;
using dbutest::ToolServerEnvironment;

// "Odd" names a database that SQL text cannot carry after USE or in a macro.
auto* const g_environment = ::testing::AddGlobalTestEnvironment(
    new ToolServerEnvironment("  <DataSource name=\"Odd\" engine=\"local\">\n"
                              "    <Server folder=\"OddServer\"/>\n"
                              "    <Database>Quillex]; DROP DATABASE [x</Database>\n"
                              "  </DataSource>\n"));

// Every database is too old for this manifest: start-up ends at the too-old message, after
// it has taken every setting and logged in, before any change.
constexpr const char* kTooOldManifest =
    "<DatabaseUpgrades><DatabaseVersion Version=\"99.0\"><DatabaseBuild Build=\"9900\"/></DatabaseVersion>"
    "</DatabaseUpgrades>";

std::string DefaultManifest() {
    return (apptest::DataFolder() / "DatabaseUpgrades.xml").string();
}

TEST(StartUp, EachCommandLineGivesItsModeAndSettings) {
    apptest::WriteManifest(kTooOldManifest);
    apptest::SetGenerationPassword(apptest::kGenerationPassword);
    struct Case {
        std::vector<const char*> args;
        std::vector<std::vector<DialogAction>> dialogs;  // the build-script dialog, when shown
        bool generate;
        bool autorun;
        bool noGrant;
        std::string upgradePath;
        int build;
        const char* versionString;
        const char* userName;
        std::vector<int> dialogsShown;
    };
    const std::vector<DialogAction> acceptBuild = {DialogAction::Type(1003, apptest::kGenerationPassword),
                                                   DialogAction::Type(1004, "2300"), DialogAction::Press(IDOK)};
    const Case cases[] = {
        {{}, {}, false, false, false, DefaultManifest(), DBU_PRODUCT_BUILD, "", "", {}},
        {{"/Autorun", "/NoGrant", "/UpgradePath:/srv/m.xml", "/VersionString:25.1", "/UserName:bob", "/Build:2350"},
         {},
         false,
         true,
         true,
         "/srv/m.xml",
         2350,
         "25.1",
         "bob",
         {}},
        {{"/Build:0"}, {}, false, false, false, DefaultManifest(), DBU_PRODUCT_BUILD, "", "", {}},
        {{"/Build:abc"}, {}, false, false, false, DefaultManifest(), DBU_PRODUCT_BUILD, "", "", {}},
        {{"/Build:12x"}, {}, false, false, false, DefaultManifest(), 12, "", "", {}},
        // GenerateScript overrides UpgradePath and Build
        {{"/GenerateScript", "/UpgradePath:/srv/m.xml", "/Build:2350"},
         {acceptBuild},
         true,
         false,
         false,
         DefaultManifest(),
         DBU_PRODUCT_BUILD,
         "",
         "",
         {147}},
        // CreateSecurity wins over everything: no other key is read
        {{"/CreateSecurity", "/GenerateScript", "/Autorun", "/NoGrant", "/Build:2350", "/UpgradePath:/srv/m.xml"},
         {},
         false,
         false,
         false,
         "",
         0,
         "",
         "",
         {}},
    };
    for (const Case& c : cases) {
        AppRun run(c.args);
        for (const auto& dialog : c.dialogs) run.frontEnd.QueueDialog(dialog);
        run.Run();
        std::string label = c.args.empty() ? "(no keys)" : c.args.front();
        EXPECT_EQ(run.app.m_bGenerateScript, c.generate) << label;
        EXPECT_EQ(run.app.m_bAutorun, c.autorun) << label;
        EXPECT_EQ(run.app.m_bNoGrant, c.noGrant) << label;
        EXPECT_EQ(run.app.m_strUpgradePath.str(), c.upgradePath) << label;
        EXPECT_EQ(run.app.m_nBuild, c.build) << label;
        EXPECT_EQ(run.app.m_strVersionString.str(), c.versionString) << label;
        EXPECT_EQ(run.app.m_strUserName.str(), c.userName) << label;
        EXPECT_EQ(run.frontEnd.m_dialogsShown, c.dialogsShown) << label;
    }
}

TEST(StartUp, EveryErrorIsReportedAndEndsWithExitCodeOne) {
    apptest::WriteManifest(kTooOldManifest);
    struct Case {
        std::vector<const char*> args;
        int exitCode;
        const char* message;  // the start of the one message box
    };
    const Case cases[] = {
        {{}, 0, "This database is too old to be upgraded. Only version 99.0 databases and newer"},
        {{"/UpgradePath:/nonexistent/m.xml"},
         1,
         "Unable to open file '/nonexistent/m.xml'\nNo such file or directory."},
        {{"/DataSource:Nowhere"}, 1, "The data source \"Nowhere\" is not defined"},
        {{"/DataSource:Odd"}, 1, "The data-source setting 'Database' holds a character that cannot be used in it"},
    };
    for (const Case& c : cases) {
        AppRun run(c.args);
        EXPECT_EQ(run.Run(), c.exitCode) << c.message;
        ASSERT_EQ(run.frontEnd.m_messageBoxes.size(), 1u) << c.message;
        EXPECT_EQ(run.frontEnd.m_messageBoxes[0].rfind(c.message, 0), 0u) << run.frontEnd.m_messageBoxes[0];
    }
}

}  // namespace
