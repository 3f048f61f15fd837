// The upgrader as a user runs it: the console front end on local-engine databases.
#include "tests/e2e/E2eFixture.h"

namespace {

using namespace e2e;

constexpr const char* kVersionQuery = "SELECT [Version], [nBuild] FROM [Version]";
constexpr const char* kLogQuery =
    "SELECT [strUserName], [strVersion], [nBuild], [strSQLStatement], [strErrorMessage] "
    "FROM [UpgradeLog] ORDER BY [nUpgradeLogID]";
constexpr const char* kWhatsNewQuery = "SELECT COUNT(*) FROM [USER] WHERE [bViewWhatsNew] = 1";

std::string Rows(const std::string& header, const std::string& rows) {
    return header + "\n" + rows;
}

class UpgradeRun : public UpgraderFixture {};

TEST_F(UpgradeRun, NoKeysUpgradesTheDatabaseStampsItAndLogsTheRun) {
    Outcome run = Upgrader("/Autorun");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Query(kVersionQuery), Rows("Version\tnBuild", "24.0\t2400\n"));
    EXPECT_EQ(Query(kLogQuery),
              Rows("strUserName\tstrVersion\tnBuild\tstrSQLStatement\tstrErrorMessage", "\t24.0\t2400\tNULL\tNULL\n"));
    EXPECT_EQ(Query(kWhatsNewQuery), Rows("", "2\n"));
    // The manifest's macros did their work.
    EXPECT_EQ(Query("SELECT [strName], [nClientNo] FROM [Client] ORDER BY [lClientid]"),
              Rows("strName\tnClientNo", "Abbott Limited\t4\nBrennan and Sons Limited\t5\nC. Dalby\t6\n"));
    EXPECT_EQ(run.output.find(kPassword), std::string::npos);
}

TEST_F(UpgradeRun, ADatabaseTooOldIsRefusedWithItsVersionsAndNothingChanges) {
    WriteManifest(
        "<DatabaseUpgrades><DatabaseVersion Version=\"23.5\"><DatabaseBuild Build=\"2350\"/>"
        "</DatabaseVersion></DatabaseUpgrades>");
    Outcome run = Upgrader("/Autorun");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("Database Upgrader: This database is too old to be upgraded. Only version 23.5 databases "
                              "and newer may be automatically upgraded.\n\nPlease contact Orvane Customer Services on "
                              "01 632 960 700.\n\n(Database version: 2300. Earliest upgrade version: 2350)."),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\nOutcome: too-old (build 2300; the manifest upgrades from build 2350)\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(Query(kVersionQuery), Rows("Version\tnBuild", "23.0\t2300\n"));
    EXPECT_EQ(Query("SELECT COUNT(*) FROM [UpgradeLog]"), Rows("", "0\n"));
}

TEST_F(UpgradeRun, TheStampFollowsTheTargetBuildWhateverTheDatabaseWasAt) {
    struct Case {
        const char* start;     // the Version row before the run
        const char* expected;  // after it
        const char* whatsNew;  // users flagged
    };
    const Case cases[] = {
        // already at the target, another version text: stamped, no log entry, What's New runs
        {"UPDATE [Version] SET [Version] = '23.9', [nBuild] = 2400", "24.0\t2400\n", "2\n"},
        // above the target: set back to the target build, no log entry
        {"UPDATE [Version] SET [Version] = '24.0', [nBuild] = 2500", "24.0\t2400\n", "0\n"},
    };
    for (const Case& c : cases) {
        Query(c.start);
        Query("UPDATE [USER] SET [bViewWhatsNew] = 0");
        Outcome run = Upgrader("/Autorun");
        EXPECT_EQ(run.exitCode, 0) << c.start << "\n" << run.output;
        EXPECT_EQ(Query(kVersionQuery), Rows("Version\tnBuild", c.expected)) << c.start;
        EXPECT_EQ(Query("SELECT COUNT(*) FROM [UpgradeLog]"), Rows("", "0\n")) << c.start;
        EXPECT_EQ(Query(kWhatsNewQuery), Rows("", c.whatsNew)) << c.start;
    }
}

TEST_F(UpgradeRun, CancelBeforeUpgradeWritesNothingAndExitsOne) {
    Outcome run = Upgrader();
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(Query(kVersionQuery), Rows("Version\tnBuild", "23.0\t2300\n"));
    EXPECT_EQ(Query("SELECT COUNT(*) FROM [UpgradeLog]"), Rows("", "0\n"));
}

TEST_F(UpgradeRun, AFailingStatementIsRecordedAndTheNextRunIsRefused) {
    WriteManifest(
        "<DatabaseUpgrades><DatabaseVersion Version=\"24.0\"><DatabaseBuild Build=\"2300\"/>"
        "<DatabaseBuild Build=\"2310\"><SQL>CREATE TABLE [Fine] ([n] int)</SQL></DatabaseBuild>"
        "<DatabaseBuild Build=\"2320\"><SQL>ALTER TABLE [Missing] ADD [x] nvarchar(20) NULL -- $OrvaneAdminPwd$"
        "</SQL></DatabaseBuild>"
        "</DatabaseVersion></DatabaseUpgrades>");
    Outcome run = Upgrader("/Autorun /UserName:tester");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(Query(kVersionQuery), Rows("Version\tnBuild", "23.0\t2300\n"));
    EXPECT_EQ(Query(kLogQuery), Rows("strUserName\tstrVersion\tnBuild\tstrSQLStatement\tstrErrorMessage",
                                     "tester\t24.0\t2400\tALTER TABLE [Missing] ADD [x] nvarchar(20) NULL -- ********\t"
                                     "Invalid object name 'Missing'.\n"));
    EXPECT_EQ(run.output.find(kPassword), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\nOutcome: failed (at statement 2 of "), std::string::npos) << run.output;

    Outcome again = Upgrader("/Autorun");
    EXPECT_EQ(again.exitCode, 1) << again.output;
    EXPECT_NE(again.output.find("A previous upgrade of the database failed, please restore a backup and try again. If "
                                "the database upgrade continues to fail then please contact support.\n\nError: "
                                "Invalid object name 'Missing'.\nSQL: ALTER TABLE [Missing] ADD [x] nvarchar(20) "
                                "NULL -- ********"),
              std::string::npos)
        << again.output;
    EXPECT_NE(again.output.find("\nOutcome: refused-previous-failure (restore the database from its backup)\n"),
              std::string::npos)
        << again.output;
    EXPECT_EQ(Query("SELECT COUNT(*) FROM [UpgradeLog]"), Rows("", "1\n"));
}

TEST_F(UpgradeRun, WithoutATerminalTheLoginDialogIsShownOnceAndNothingChanges) {
    WriteDataSources("not-the-password");
    ASSERT_EQ(Tool("revoke-sysadmin " + Quote(Server()) + " \"$(id -un)\"").exitCode, 0);
    Outcome run = Upgrader("/Autorun");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("== Database Upgrade Login =="), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("== Database Upgrader =="), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("not-the-password"), std::string::npos) << run.output;
    ASSERT_EQ(Tool("grant-sysadmin " + Quote(Server()) + " \"$(id -un)\"").exitCode, 0);
    EXPECT_EQ(Query(kVersionQuery), Rows("Version\tnBuild", "23.0\t2300\n"));
}

TEST_F(UpgradeRun, ASecondUpgraderWhileTheFirstHoldsTheDatabaseIsToldSo) {
    WriteManifest(
        "<DatabaseUpgrades><DatabaseVersion Version=\"24.0\"><DatabaseBuild Build=\"2300\"/>"
        "<DatabaseBuild Build=\"2310\"><SQL>ALTER TABLE [Missing] ADD [x] int</SQL></DatabaseBuild>"
        "</DatabaseVersion></DatabaseUpgrades>");
    // The first one waits at its failure message while it holds the database.
    Terminal first(UpgraderCommand("/Autorun"));
    ASSERT_TRUE(first.WaitFor("Failed SQL: ALTER TABLE [Missing] ADD [x] int")) << first.Output();
    Outcome second = Upgrader("/Autorun");
    EXPECT_EQ(second.exitCode, 1) << second.output;
    EXPECT_NE(second.output.find("Database 'Quillex' is already open and can only have one user at a time."),
              std::string::npos)
        << second.output;
    first.Type("\r");
    EXPECT_EQ(first.Wait(), 1) << first.Output();
}

TEST_F(UpgradeRun, FaultsAreReportedInTheProgramsOwnWordsAndExitOne) {
    struct Case {
        const char* what;
        std::string arguments;
        const char* expected;
    };
    const Case cases[] = {
        {"missing manifest", "/UpgradePath:/nonexistent/DatabaseUpgrades.xml",
         "Unable to open file '/nonexistent/DatabaseUpgrades.xml'"},
        {"a device as the manifest", "/UpgradePath:/dev/zero",
         "Unable to open file '/dev/zero'\nIt is not a regular file."},
        {"unknown data source", "/DataSource:Elsewhere",
         "The data source \"Elsewhere\" is not defined in the data-source configuration"},
    };
    for (const Case& c : cases) {
        Outcome run = Upgrader("/Autorun " + c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.what << ": " << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.what << ": " << run.output;
    }
    // A configuration others may write is refused before anything is sent.
    fs::permissions(ConfigFolder() / "Orvane" / "DataSources.xml", fs::perms::group_write, fs::perm_options::add);
    Outcome refused = Upgrader("/Autorun");
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(refused.output.find("holds passwords and other users have access to it"), std::string::npos)
        << refused.output;
    EXPECT_EQ(Query(kVersionQuery), Rows("Version\tnBuild", "23.0\t2300\n"));
}

TEST_F(UpgradeRun, HelpAndVersionPrintAndConnectToNothing) {
    WriteDataSources("not-the-password");
    for (const char* key : {"--help", "-h", "/?"}) {
        Outcome run = Upgrader(key);
        EXPECT_EQ(run.exitCode, 0) << key;
        EXPECT_EQ(run.output.rfind("Usage: dbupgrader", 0), 0u) << key << ": " << run.output;
        EXPECT_EQ(run.output.find("Database Upgrade Login"), std::string::npos) << key;
    }
    Outcome version = Upgrader("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output.rfind("Database Upgrader 24.0 (build ", 0), 0u) << version.output;
}

TEST_F(UpgradeRun, AnUnknownKeyIsWarnedAboutAndIgnored) {
    Outcome run = Upgrader("/Autorn");
    EXPECT_NE(run.output.find("Database Upgrader: the key /Autorn is not known and is ignored."), std::string::npos)
        << run.output;
    EXPECT_EQ(run.exitCode, 1);  // without /Autorun the dialog was cancelled
}

}  // namespace
