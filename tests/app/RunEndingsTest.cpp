// How a run ends when what it was given, or what it finds, is not what it planned for: a
// database that moved on after the plan was read, the What's New flag failing after the
// stamp, target builds and key values that cannot be stamped. Each ends with its outcome.
#include "tests/app/ProbeRun.h"

namespace {

using namespace proberun;

// GoogleTest takes ownership of the environment, so nothing here deletes it. Registering it from a
// static initialiser puts it in place before the tests start.
auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ToolServerEnvironment());

// Query answers with a header line and then a line per row, tabs between the columns. This is a
// Version table with a single row, stamped 24.0 and 2400.
constexpr const char* kStamped = "Version\tnBuild\n24.0\t2400\n";

class RunEndings : public ProbeRunTest {
protected:
    // A run on the headless front end; the exit code, with the boxes and the last line of stderr.
    struct Ended {
        // Neither 0 nor 1, the two codes the tests expect, so a value that was never set cannot
        // pass for a result.
        int exitCode = -1;
        std::vector<std::string> boxes;
        std::string lastLine;
    };
    // The stderr capture is opened before the run object exists and read after it is gone, so
    // whatever the run writes while it is being destroyed is part of the text too.
    static Ended Run(std::vector<const char*> args) {
        Ended ended;
        ::testing::internal::CaptureStderr();
        {
            HeadlessRun run(std::move(args));
            ended.exitCode = run.Run();
        }
        std::string err = ::testing::internal::GetCapturedStderr();
        while (!err.empty() && err.back() == '\n') err.pop_back();
        // With no newline left, rfind gives npos, and npos + 1 wraps to 0, so one-line or empty
        // output is taken whole. For "a\nb" it gives 1, and the substring from 2 is "b". The
        // trailing newlines had to go first, or the last line would come out empty.
        ended.lastLine = err.substr(err.rfind('\n') + 1);
        ended.boxes = BoxTexts();
        return ended;
    }
};

// The probe plays the other upgrader: it slips the change in just ahead of the batch that asks for
// single-user use, when the plan has been read but nothing has been sent to the database. The run
// must notice, end with exit code 1 and leave the state exactly as the other upgrader made it.
TEST_F(RunEndings, ADatabaseChangedAfterThePlanWasReadRunsNothingAndChangesNothing) {
    struct Case {
        const char* what;
        std::string change;  // made while the dialog waits, as another upgrader would
        std::string message;
    };
    const Case cases[] = {
        {"upgraded by another upgrader",
         "UPDATE [Version] SET [Version] = '24.0', [nBuild] = 2400 "
         "INSERT INTO [UpgradeLog] ([strUserName], [strVersion], [nBuild]) VALUES ('other', '24.0', 2400)",
         "The database was changed after the upgrade plan was read: it is now at build 2400, and the plan was made "
         "for build 2300"},
        {"failed under another upgrader",
         "INSERT INTO [UpgradeLog] ([strErrorMessage], [strSQLStatement]) VALUES ('Invalid object name.', 'x')",
         "The database was changed after the upgrade plan was read: UpgradeLog now records a failed or unfinished "
         "upgrade."},
    };
    for (const Case& c : cases) {
        // GoogleTest calls SetUp once per test, not per case. Calling it again keeps a case from
        // starting on the database the previous one changed.
        SetUp();
        // Declared outside the probe's scope because it is compared after the run. While empty, it
        // also tells the hook that the change is still to be made.
        std::string after;
        {
            ProbeScope probe;
            g_probe.before = [&](const std::string& batch,
                                 sqlstore::engine::Connection& inner) -> std::optional<BatchResult> {
                // The empty check makes the change happen once. A second SET SINGLE_USER batch
                // would otherwise add another UpgradeLog row and replace the snapshot with a later
                // one.
                if (batch.find("SET SINGLE_USER") != std::string::npos && after.empty()) {
                    inner.execute(c.change);
                    after = State();
                }
                // An empty optional lets the batch go on to the engine; a BatchResult would stand
                // in for the engine's answer.
                return std::nullopt;
            };
            const Ended ended = Run({"/Autorun"});
            EXPECT_EQ(ended.exitCode, 1) << c.what;
            ASSERT_EQ(ended.boxes.size(), 1u) << c.what;
            // rfind with position 0 looks at the start of the text alone, so this is a prefix test
            // and whatever follows the expected words is not compared.
            EXPECT_EQ(ended.boxes[0].rfind(c.message, 0), 0u) << c.what << ": " << ended.boxes[0];
            EXPECT_EQ(ended.lastLine,
                      "Outcome: error (the database changed after the plan was read; nothing was changed)")
                << c.what;
        }
        // If the hook never fired, the snapshot is empty and the comparison below would say
        // nothing about the change.
        ASSERT_FALSE(after.empty()) << c.what;
        EXPECT_EQ(State(), after) << c.what;
    }
}

// Setting the What's New flag comes after the stamp, so its failure must not turn a finished
// upgrade into a failed one: the exit code stays 0, a box tells the user, and the log entry holds
// no error that would make the next run refuse the database.
TEST_F(RunEndings, AWhatsNewFailureAfterTheStampLeavesTheDatabaseUpgradedAndUnmarked) {
    {
        // The scope closes before the follow-up run, which therefore meets no thrown error.
        ProbeScope probe;
        g_probe.before = [](const std::string& batch, sqlstore::engine::Connection&) -> std::optional<BatchResult> {
            if (batch == "UPDATE [USER] SET bViewWhatsNew=1")
                throw sqlstore::engine::EngineError("Lock request time out period exceeded.", "HY000", 1222);
            return std::nullopt;
        };
        const Ended ended = Run({"/Autorun"});
        EXPECT_EQ(ended.exitCode, 0);
        ASSERT_EQ(ended.boxes.size(), 1u) << ::testing::PrintToString(ended.boxes);
        EXPECT_EQ(ended.boxes[0],
                  "The database was upgraded and stamped, but the What's New flag of its users could not be set.\n\n"
                  "Statement: UPDATE [USER] SET bViewWhatsNew=1\n\nError: Lock request time out period exceeded.");
        EXPECT_EQ(ended.lastLine, "Outcome: upgraded (from build 2300 to 2400; the What's New flag was not set)");
    }
    EXPECT_EQ(Query("SELECT [Version], [nBuild] FROM [Version]"), kStamped);
    // One entry with NULL in both columns is what success looks like; the failed flag statement
    // must leave no trace here.
    EXPECT_EQ(LogTexts(), "strErrorMessage\tstrSQLStatement\nNULL\tNULL\n");

    // The next run finds an upgraded database, not a failed one.
    const Ended next = Run({"/Autorun"});
    EXPECT_EQ(next.exitCode, 0) << ::testing::PrintToString(next.boxes);
    EXPECT_TRUE(next.boxes.empty()) << ::testing::PrintToString(next.boxes);
    EXPECT_EQ(next.lastLine,
              "Outcome: nothing-to-do (the database was at build 2400 already; it is stamped build 2400)");
}

// Recording a failure can itself fail. The first attempt writes cause and statement together; when
// that is refused, the run must try again without the statement, so that the cause at least
// survives.
TEST_F(RunEndings, AFailureRecordWithoutRoomForItsStatementStillKeepsItsCause) {
    // The table Missing does not exist, so this statement fails as the fifth of six, which the
    // last line of stderr confirms.
    apptest::WriteManifest(Manifest("ALTER TABLE [Missing] ADD [x] int"));
    {
        ProbeScope probe;
        bool refused = false;
        // The disk fills up: the first record, with its statement, finds no room.
        g_probe.before = [&](const std::string& batch, sqlstore::engine::Connection&) -> std::optional<BatchResult> {
            // Only the first record is refused. The flag lets the second attempt, which may begin
            // with the same words, reach the engine.
            if (!refused && batch.rfind("UPDATE [UpgradeLog] SET [strErrorMessage]", 0) == 0) {
                refused = true;
                throw sqlstore::engine::EngineError("Could not allocate space in database 'Quillex': the disk is full.",
                                                    "42000", 1105);
            }
            return std::nullopt;
        };
        const Ended ended = Run({"/Autorun"});
        EXPECT_EQ(ended.exitCode, 1);
        EXPECT_TRUE(refused);
        // The five steps and the statement that records the server's major version.
        EXPECT_EQ(ended.lastLine, "Outcome: failed (at statement 5 of 6)");
    }
    // The message recorded is the upgrade's own error, not the disk error. The statement column is
    // an empty text here, where a NULL would be printed as NULL.
    EXPECT_EQ(LogTexts(), "strErrorMessage\tstrSQLStatement\nInvalid object name 'Missing'.\t\n");
}

// A number outside the range, or below the manifest's last step, is refused before the log or the
// database is touched. A value of 0 or one that is no number counts as no key given, and the run
// goes to build 2400.
TEST_F(RunEndings, ATargetBuildThatIsNoBuildIsRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* key;
        const char* refusal;  // the start of the one box; null: the run upgrades
        const char* version;  // Version afterwards
    };
    // 2147483648 is one past the largest 32-bit signed integer. The twenty-digit value does not
    // fit 64 bits either, so it shows that an overflowing number is refused and not wrapped into
    // some valid build. 2350 equals the highest step and is the lowest target accepted.
    const Case cases[] = {
        {"/Build:-1", "The key Build gives a build below 1: a target build is a whole number from 1 to 2147483647",
         "23.0\t2300"},
        {"/Build:2147483648", "The key Build gives a build past 2147483647", "23.0\t2300"},
        {"/Build:99999999999999999999", "The key Build gives a build past 2147483647", "23.0\t2300"},
        // the manifest's steps reach 2350
        {"/Build:2320",
         "The target build 2320 is below build 2350, a step of the manifest that this upgrade would "
         "run: give a target build of at least 2350 (the key Build), or leave the key out.",
         "23.0\t2300"},
        {"/Build:abc", nullptr, "24.0\t2400"},
        {"/Build:0", nullptr, "24.0\t2400"},
        {"/Build:2350", nullptr, "24.0\t2350"},
    };
    for (const Case& c : cases) {
        SetUp();
        const Ended ended = Run({"/Autorun", c.key});
        EXPECT_EQ(Query("SELECT [Version], [nBuild] FROM [Version]"),
                  std::string("Version\tnBuild\n") + c.version + "\n")
            << c.key;
        if (c.refusal == nullptr) {
            EXPECT_EQ(ended.exitCode, 0) << c.key << ": " << ::testing::PrintToString(ended.boxes);
            // The target is left out of the comparison because it differs: 2400 for abc and 0,
            // 2350 for the last case. The Version query above has already checked it.
            EXPECT_EQ(ended.lastLine.rfind("Outcome: upgraded (from build 2300 to ", 0), 0u) << ended.lastLine;
            continue;
        }
        EXPECT_EQ(ended.exitCode, 1) << c.key;
        ASSERT_EQ(ended.boxes.size(), 1u) << c.key;
        EXPECT_EQ(ended.boxes[0].rfind(c.refusal, 0), 0u) << c.key << ": " << ended.boxes[0];
        EXPECT_EQ(ended.lastLine, "Outcome: error") << c.key;
        // COUNT(*) gives a column without a name, so the header line is empty and the text begins
        // with a newline.
        EXPECT_EQ(Query("SELECT COUNT(*) FROM [UpgradeLog]"), "\n0\n") << c.key;
        EXPECT_EQ(Query("SELECT COUNT(*) FROM [StepLog]"), "\n0\n") << c.key;
    }
}

TEST_F(RunEndings, KeyValuesThatADatabaseCannotHoldAreRefusedNamingTheKey) {
    // Exactly the 50 characters that Version.Version holds; the next string is one character too
    // long, and the name after it is one past the 255 of strUserName.
    const std::string fifty(50, 'v');
    const std::string fiftyOne(51, 'v');
    const std::string longName(256, 'u');
    // The bytes c2 9b are the UTF-8 form of the control character U+009B, and a lone c3 begins a
    // sequence that never ends. The literal with "1m" is split because a hex escape swallows every
    // hex digit after it and would read \x9b1 as one character.
    const std::string args[][2] = {
        {"/VersionString:24.0\a\r", "The value of the key VersionString holds a control character"},
        {"/UserName:bob\x1b[2J", "The value of the key UserName holds a control character"},
        {"/UserName:caf\xc3", "The value of the key UserName is not UTF-8 text"},
        {"/VersionString:\xc2\x9b"
         "1m",
         "The value of the key VersionString holds a control character"},
        {"/VersionString:" + fiftyOne,
         "The value of the key VersionString is 51 characters long, and this "
         "database's column Version.Version holds at most 50: give a shorter one."},
        {"/UserName:" + longName,
         "The value of the key UserName is 256 characters long, and this database's column "
         "UpgradeLog.strUserName holds at most 255: give a shorter one."},
    };
    for (const auto& [arg, refusal] : args) {
        SetUp();
        const std::string before = State();
        const Ended ended = Run({"/Autorun", arg.c_str()});
        EXPECT_EQ(ended.exitCode, 1) << refusal;
        ASSERT_EQ(ended.boxes.size(), 1u) << refusal;
        EXPECT_EQ(ended.boxes[0].rfind(refusal, 0), 0u) << ended.boxes[0];
        // The value itself is never echoed.
        EXPECT_EQ(ended.boxes[0].find(arg.substr(arg.find(':') + 1)), std::string::npos) << refusal;
        EXPECT_EQ(ended.lastLine, "Outcome: error") << refusal;
        EXPECT_EQ(State(), before) << refusal;
    }
    // What the columns hold goes through whole.
    SetUp();
    const std::string key = "/VersionString:" + fifty;
    const Ended ended = Run({"/Autorun", key.c_str(), "/UserName:Zoë"});
    EXPECT_EQ(ended.exitCode, 0) << ::testing::PrintToString(ended.boxes);
    // The name with its two-byte letter and the version of exactly 50 characters come back
    // unshortened and unaltered.
    EXPECT_EQ(Query("SELECT [strUserName], [strVersion] FROM [UpgradeLog]"),
              "strUserName\tstrVersion\nZoë\t" + fifty + "\n");
}

}  // namespace
