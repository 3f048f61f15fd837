#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/BuildScript.h"
#include "tests/app/AppTestSupport.h"

namespace {

using apptest::AppRun;
using dbutest::DialogAction;
using dbutest::ToolServerEnvironment;

constexpr const char* kManifest =
    "<DatabaseUpgrades><DatabaseVersion Version=\"23.0\">"
    "<DatabaseBuild Build=\"2300\"><SQL>CREATE TABLE [Old] ([n] int)</SQL></DatabaseBuild>"
    "<DatabaseBuild Build=\"2310\"><SQL>CREATE TABLE [A] ([n] int)</SQL><SQL>**NO_TRANSACTION**</SQL></DatabaseBuild>"
    "<DatabaseBuild Build=\"2320\"><SQL>  ALTER TABLE [A] ADD [m] int  </SQL></DatabaseBuild>"
    "</DatabaseVersion></DatabaseUpgrades>";

std::filesystem::path ScriptPath() {
    return ToolServerEnvironment::Root() / "out" / "upgrade.sql";
}

class BuildScript : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::WriteManifest(kManifest);
        apptest::SetGenerationPassword(apptest::kGenerationPassword);
        std::filesystem::create_directories(ScriptPath().parent_path());
        std::filesystem::remove(ScriptPath());
        ToolServerEnvironment::Query("UPDATE [Version] SET [Version] = '23.0', [nBuild] = 2300");
    }
    static std::vector<DialogAction> Accept(const char* build, bool hosting) {
        return {DialogAction::Type(1003, apptest::kGenerationPassword), DialogAction::Type(1004, build),
                DialogAction::Check(1005, hosting), DialogAction::Press(IDOK)};
    }
    static std::string ScriptFileKey() { return "/ScriptFile:" + ScriptPath().string(); }
};

// The runner's part for the plan above build 2300: the manifest's two steps, the stand-ins
// of scripts 143 and 156 (156 only when not for hosting), the engine-version statement.
std::string RunnerText(bool hosting) {
    return std::string(
               "ALTER DATABASE [RuridUzi] SET SINGLE_USER WITH NO_WAIT\r\nGO\r\nSET DATEFORMAT dmy\r\n"
               "CREATE TABLE [A] ([n] int)\r\nGO\r\n"
               "ALTER TABLE [A] ADD [m] int\r\nGO\r\n"
               "PRINT 'first'\r\nGO\r\n"
               "PRINT 'second'\r\nGO\r\n") +
           (hosting ? "" : "EXEC [Security]\r\nGO\r\n") +
           "UPDATE [VERSION] SET [EngineVersionSupported] = 16\r\nGO\r\n"
           "ALTER DATABASE [RuridUzi] SET MULTI_USER WITH NO_WAIT\r\nGO\r\n";
}

TEST_F(BuildScript, TheWholeScriptForAKnownPlan) {
    struct Case {
        bool hosting;
        const char* databaseVersion;
        std::string expected;
    };
    const std::string header = "-- Script to updgrade Korbex From Build Number 2300 to " +
                               std::to_string(DBU_PRODUCT_BUILD) + "\r\n\r\nUSE [Ruriduzi]\r\nGO\r\n";
    const std::string versionLine =
        "update Version set Version = '24.0', nBuild=" + std::to_string(DBU_PRODUCT_BUILD) + "\r\nGO\r\n";
    const Case cases[] = {
        {false, "23.0", header + RunnerText(false) + versionLine + "UPDATE [USER] SET bViewWhatsNew=1\r\n"},
        {true, "23.0",
         header + "PRINT 'Starting Ruriduzi'\r\n" + RunnerText(true) + versionLine +
             "UPDATE [USER] SET bViewWhatsNew=1\r\n"},
        {false, "24.0", header + RunnerText(false) + versionLine},
    };
    for (const Case& c : cases) {
        ToolServerEnvironment::Query(std::string("UPDATE [Version] SET [Version] = '") + c.databaseVersion + "'");
        std::filesystem::remove(ScriptPath());
        const std::string key = ScriptFileKey();
        AppRun run({"/GenerateScript", key.c_str()});
        run.frontEnd.QueueDialog(Accept("2300", c.hosting));
        EXPECT_EQ(run.Run(), 0) << c.hosting << c.databaseVersion;
        EXPECT_EQ(apptest::ReadText(ScriptPath()), c.expected) << c.hosting << c.databaseVersion;
        struct stat st {};
        ASSERT_EQ(::stat(ScriptPath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(run.frontEnd.m_messageBoxes,
                  std::vector<std::string>{"Script generated and written to '" + ScriptPath().string() + "'."});
    }
    // The program itself wrote nothing.
    EXPECT_EQ(ToolServerEnvironment::Query("SELECT [Version], [nBuild] FROM [Version]"),
              "Version\tnBuild\n24.0\t2300\n");
}

TEST_F(BuildScript, AnEmptyPlanStillGetsItsFrame) {
    EXPECT_EQ(AssembleBuildScript(2400, 2400, false, "ALTER DATABASE [RuridUzi] SET MULTI_USER WITH NO_WAIT\r\nGO\r\n",
                                  "24.0")
                  .str(),
              "-- Script to updgrade Korbex From Build Number 2400 to 2400\r\n\r\nUSE [Ruriduzi]\r\nGO\r\n"
              "ALTER DATABASE [RuridUzi] SET MULTI_USER WITH NO_WAIT\r\nGO\r\n"
              "update Version set Version = '24.0', nBuild=2400\r\nGO\r\n");
}

TEST_F(BuildScript, TheDialogRefusesAWrongPasswordAZeroBuildAndABuildAboveTheProducts) {
    const std::string above = std::to_string(DBU_PRODUCT_BUILD + 1);
    const std::string key = ScriptFileKey();
    AppRun run({"/GenerateScript", key.c_str()});
    run.frontEnd.QueueDialog({DialogAction::Type(1003, "GEN-PW"), DialogAction::Type(1004, "2300"),
                              DialogAction::Press(IDOK), DialogAction::Type(1003, apptest::kGenerationPassword),
                              DialogAction::Type(1004, "abc"), DialogAction::Press(IDOK),
                              DialogAction::Type(1004, above), DialogAction::Press(IDOK),
                              DialogAction::Press(IDCANCEL)});
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(
        run.frontEnd.m_messageBoxes,
        (std::vector<std::string>{"Incorrect Password!", "You must specify a build number to upgrade from!",
                                  "The build number you have specified is greater than the current build number!"}));
    EXPECT_FALSE(std::filesystem::exists(ScriptPath()));
}

TEST_F(BuildScript, WithoutTheSettingTheDialogSaysNothingIsConfigured) {
    for (const char* setting : {static_cast<const char*>(nullptr), ""}) {
        if (setting == nullptr) {
            apptest::SetGenerationPassword(nullptr);
        } else {
            apptest::WriteText(ToolServerEnvironment::Root() / "etc" / "Orvane" / "DatabaseUpgrader.conf",
                               "GenerationPassword=\n");
        }
        AppRun run({"/GenerateScript"});
        run.frontEnd.QueueDialog(
            {DialogAction::Type(1003, ""), DialogAction::Type(1004, "2300"), DialogAction::Press(IDOK)});
        EXPECT_EQ(run.Run(), 0);
        ASSERT_EQ(run.frontEnd.m_messageBoxes.size(), 1u);
        EXPECT_EQ(run.frontEnd.m_messageBoxes[0].rfind("No generation password is configured on this machine: the "
                                                       "setting GenerationPassword in ",
                                                       0),
                  0u)
            << run.frontEnd.m_messageBoxes[0];
    }
}

TEST_F(BuildScript, APlanThatFailsToAssembleDeliversNothing) {
    apptest::WriteManifest(
        "<DatabaseUpgrades><DatabaseVersion Version=\"24.0\"><DatabaseBuild Build=\"2300\"/>"
        "<DatabaseBuild Build=\"2310\"><SQL>{{replace NoSuchTable, x, 'a', 'b'}}SELECT 1</SQL>"
        "</DatabaseBuild></DatabaseVersion></DatabaseUpgrades>");
    const std::string key = ScriptFileKey();
    AppRun run({"/GenerateScript", key.c_str()});
    run.frontEnd.QueueDialog(Accept("2300", false));
    EXPECT_EQ(run.Run(), 1);
    ASSERT_FALSE(run.frontEnd.m_messageBoxes.empty());
    EXPECT_EQ(run.frontEnd.m_messageBoxes.back(), "No script was generated: the upgrade could not be assembled.");
    EXPECT_FALSE(std::filesystem::exists(ScriptPath()));
    EXPECT_TRUE(std::filesystem::is_empty(ScriptPath().parent_path()));  // no temporary file left either
}

TEST_F(BuildScript, AClipboardThatCannotBeReachedIsReported) {
    const char* display = std::getenv("DISPLAY");
    std::string saved = display ? display : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    AppRun run({"/GenerateScript"});
    run.frontEnd.QueueDialog(Accept("2300", false));
    EXPECT_EQ(run.Run(), 1);
    EXPECT_EQ(run.frontEnd.m_messageBoxes,
              std::vector<std::string>{"The script could not be copied to the clipboard."});
    if (display) ::setenv("DISPLAY", saved.c_str(), 1);
}

TEST_F(BuildScript, AScriptFileThatCannotBeWrittenIsReported) {
    AppRun run({"/GenerateScript", "/ScriptFile:/nonexistent/folder/upgrade.sql"});
    run.frontEnd.QueueDialog(Accept("2300", false));
    EXPECT_EQ(run.Run(), 1);
    EXPECT_EQ(run.frontEnd.m_messageBoxes,
              std::vector<std::string>{
                  "The script could not be written to '/nonexistent/folder/upgrade.sql': No such file or directory."});
}

}  // namespace
