// How the real program ends when a run does not go as planned: a plan outdated by another
// upgrader, a cancel question still open when the run completes, a stop by Cancel or by a
// signal, and nobody there to type a login. Every run says its outcome last.

#include "tests/e2e/DatabaseWriteHold.h"
#include "tests/e2e/E2eFixture.h"

namespace {

using namespace e2e;

class RunEndings : public UpgraderFixture {
protected:
    std::string DatabaseFile() const { return Server() + "/databases/quillex.db"; }

    // The last line a run printed.
    static std::string LastLine(std::string output) {
        while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
        std::size_t start = output.find_last_of('\n');
        std::string line = output.substr(start == std::string::npos ? 0 : start + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
};

constexpr const char* kVersionQuery = "SELECT [Version], [nBuild] FROM [Version]";
constexpr const char* kQuestion = "Are you sure you wish to cancel the database upgrading?";

TEST_F(RunEndings, APlanReadBeforeAnotherUpgraderRanIsNotAppliedAgain) {
    // B reads its plan and waits at the dialog; A upgrades the database to the end.
    Terminal second(UpgraderCommand(""));
    ASSERT_TRUE(second.WaitFor("1) Upgrade")) << second.Output();
    Outcome first = Upgrader("/Autorun");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(LastLine(first.output), "Outcome: upgraded (from build 2300 to 2400)") << first.output;
    const std::string upgraded =
        Query("SELECT * FROM [UpgradeLog]") + Query(kVersionQuery) + Query("SELECT COUNT(*) FROM [Client]");

    second.Type("1\r");
    ASSERT_TRUE(second.WaitFor("Press Enter")) << second.Output();
    second.Type("\r");
    EXPECT_EQ(second.Wait(), 1) << second.Output();
    EXPECT_NE(second.Output().find("The database was changed after the upgrade plan was read: it is now at build 2400, "
                                   "and the plan was made for build 2300"),
              std::string::npos)
        << second.Output();
    EXPECT_EQ(LastLine(second.Output()),
              "Outcome: error (the database changed after the plan was read; nothing was changed)");
    EXPECT_EQ(Query("SELECT * FROM [UpgradeLog]") + Query(kVersionQuery) + Query("SELECT COUNT(*) FROM [Client]"),
              upgraded);
}

TEST_F(RunEndings, TheCancelQuestionOpenWhenTheRunCompletesIsClosedAndTheDatabaseStamped) {
    // exec: the shell would take the Ctrl-C as its own and end itself by it.
    Terminal upgrader("exec " + UpgraderCommand(""));
    ASSERT_TRUE(upgrader.WaitFor("1) Upgrade")) << upgrader.Output();
    {
        DatabaseWriteHold lock(DatabaseFile());
        upgrader.Type("1\r");
        ASSERT_TRUE(upgrader.WaitFor("1) Cancel")) << upgrader.Output();
        upgrader.Type("\x03");  // Ctrl-C: the question, while the run waits for the lock
        ASSERT_TRUE(upgrader.WaitFor(kQuestion)) << upgrader.Output();
    }
    // Unanswered, the question gives way when the run completes.
    EXPECT_EQ(upgrader.Wait(), 0) << upgrader.Output();
    EXPECT_EQ(Query(kVersionQuery), "Version\tnBuild\n24.0\t2400\n");
    EXPECT_EQ(Query("SELECT COUNT(*) FROM [UpgradeLog] WHERE strErrorMessage IS NOT NULL"), "\n0\n");
    EXPECT_EQ(LastLine(upgrader.Output()), "Outcome: upgraded (from build 2300 to 2400)");
}

TEST_F(RunEndings, AStopByCancelOrBySignalSaysTheDatabaseMustBeRestored) {
    struct Case {
        const char* what;
        int signal;  // 0: Ctrl-C answered Yes
    };
    const Case cases[] = {{"Cancel answered Yes", 0}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Terminal upgrader("exec " + UpgraderCommand("/Autorun"));
        // Paused at a write once statements have run: the run's entry is in UpgradeLog.
        ASSERT_TRUE(upgrader.WaitFor("[#")) << upgrader.Output();
        {
            DatabaseWriteHold lock(DatabaseFile());
            if (c.signal == 0) {
                upgrader.Type("\x03");
                ASSERT_TRUE(upgrader.WaitFor(kQuestion)) << upgrader.Output();
                upgrader.Type("y\r");
            } else {
                ::kill(upgrader.Pid(), c.signal);
            }
            // Cancel is greyed once the stop is taken: the buttons left are the About entry.
            ASSERT_TRUE(upgrader.WaitFor("1) About Database Upgrader")) << upgrader.Output();
        }
        if (c.signal == 0) {
            ASSERT_TRUE(upgrader.WaitFor("Press Enter")) << upgrader.Output();
            upgrader.Type("\r");
        }
        const int exitCode = upgrader.Wait();
        EXPECT_EQ(exitCode, 1) << upgrader.Output();
        EXPECT_NE(upgrader.Output().find("The upgrade was stopped part-way, after "), std::string::npos)
            << upgrader.Output();
        EXPECT_NE(upgrader.Output().find("The database must be restored from its backup before it can be upgraded "
                                         "again."),
                  std::string::npos)
            << upgrader.Output();
        EXPECT_EQ(LastLine(upgrader.Output()).rfind("Outcome: stopped (after statement ", 0), 0u) << upgrader.Output();
        EXPECT_EQ(Query(kVersionQuery), "Version\tnBuild\n23.0\t2300\n");
    }
}

TEST_F(RunEndings, NobodyToTypeALoginEndsWithExitOneAndSaysSo) {
    WriteDataSources("not-the-password");
    ASSERT_EQ(Tool("revoke-sysadmin " + Quote(Server()) + " \"$(id -un)\"").exitCode, 0);
    Outcome run = Upgrader("/Autorun");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("No administrator login could connect, and nobody is here to type one: nothing was "
                              "upgraded."),
              std::string::npos)
        << run.output;
    EXPECT_EQ(LastLine(run.output), "Outcome: no-login (nobody was here to type a login)");
    EXPECT_EQ(run.output.find("not-the-password"), std::string::npos) << run.output;

    // A person who cancels the dialog stops on purpose.
    Terminal person(UpgraderCommand("/Autorun"));
    ASSERT_TRUE(person.WaitFor("== Database Upgrade Login ==")) << person.Output();
    person.Type("\x04");
    EXPECT_EQ(person.Wait(), 0) << person.Output();
    EXPECT_EQ(LastLine(person.Output()), "Outcome: no-login (the login dialog was cancelled)");
    ASSERT_EQ(Tool("grant-sysadmin " + Quote(Server()) + " \"$(id -un)\"").exitCode, 0);
    EXPECT_EQ(Query(kVersionQuery), "Version\tnBuild\n23.0\t2300\n");
}

}  // namespace
