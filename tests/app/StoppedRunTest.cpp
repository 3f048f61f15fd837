// Runs that stop before their end (killed, cancelled, or failing at the stamp) and the run
// that comes after them, in process on a tool-made local server.
#include <sys/wait.h>
#include <unistd.h>

#include "tests/app/ProbeRun.h"

namespace {

using namespace proberun;

auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ToolServerEnvironment());

class StoppedRun : public ProbeRunTest {};

std::size_t IndexOf(const std::vector<std::string>& batches, const std::string& start, std::size_t from = 0) {
    for (std::size_t i = from; i < batches.size(); ++i)
        if (batches[i].rfind(start, 0) == 0) return i;
    ADD_FAILURE() << "no batch begins with " << start;
    return batches.size();
}

TEST_F(StoppedRun, AKilledRunLeavesTheDatabaseMarkedAndTheNextRunRefusesIt) {
    // A whole run, to learn which call of the process is which.
    std::vector<std::string> batches;
    {
        ProbeScope probe;
        HeadlessRun run({"/Autorun", "/UserName:tester"});
        ASSERT_EQ(run.Run(), 0) << ::testing::PrintToString(BoxTexts());
        batches = g_probe.batches;
    }
    std::vector<std::size_t> steps;
    for (int n = 1; n <= 5; ++n)
        steps.push_back(IndexOf(batches, "INSERT INTO [StepLog] ([n]) VALUES (" + std::to_string(n) + ")"));
    std::size_t last = steps.back();
    for (std::size_t i = last + 1; i < batches.size(); ++i)
        if (batches[i].rfind("UPDATE [VERSION] SET [EngineVersionSupported]", 0) == 0) last = i;
    const std::size_t begin = IndexOf(batches, "BEGIN TRANSACTION", last);
    const std::size_t commit = IndexOf(batches, "COMMIT TRANSACTION", begin);
    ASSERT_LT(commit, batches.size());

    struct Case {
        const char* where;
        std::size_t index;  // the batch that never runs
        const char* steps;  // what StepLog holds afterwards
    };
    const Case cases[] = {
        {"before the first statement", steps[0], "n\n"},
        {"after the first statement", steps[1], "n\n1\n"},
        {"in the middle", steps[3], "n\n1\n2\n3\n"},
        {"after the last statement", last + 1, "n\n1\n2\n3\n4\n5\n"},
        {"inside the stamp", commit, "n\n1\n2\n3\n4\n5\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            ProbeScope probe;
            g_probe.killAt = static_cast<int>(c.index) + 1;
            HeadlessRun run({"/Autorun", "/UserName:tester"});
            run.Run();
            ::_exit(3);  // not killed
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.where << ": status " << status;
        EXPECT_EQ(Query("SELECT [Version], [nBuild] FROM [Version]"), "Version\tnBuild\n23.0\t2300\n") << c.where;
        EXPECT_EQ(Query("SELECT [n] FROM [StepLog] ORDER BY [n]"), c.steps) << c.where;
        EXPECT_EQ(Query("SELECT [strUserName], [strVersion], [nBuild], [strErrorMessage] FROM [UpgradeLog]"),
                  std::string("strUserName\tstrVersion\tnBuild\tstrErrorMessage\ntester\t24.0\t") +
                      std::to_string(DBU_PRODUCT_BUILD) + "\t" + kUnfinished + "\n")
            << c.where;
        ExpectRefused(kUnfinished, c.where);
    }
}

// The user's Cancel, confirmed while the given batch runs (before it, when null: the dialog
// opens and is cancelled before Upgrade).
int RunCancelled(const char* during) {
    ProbeScope probe;
    HeadlessRun run(during ? std::vector<const char*>{"/Autorun"} : std::vector<const char*>{});
    dbu::ui::DialogCore* pCore = nullptr;
    run.frontEnd.OnOpen = [&](dbu::ui::DialogCore& core) {
        pCore = &core;
        if (during == nullptr) core.UserCommand(IDCANCEL);
    };
    g_probe.before = [&](const std::string& batch, sqlstore::engine::Connection&) -> std::optional<BatchResult> {
        if (during != nullptr && batch == during) {
            dbu::ui::PushMessageBoxAnswer(IDYES);
            run.frontEnd.Send([&] { pCore->UserCommand(IDCANCEL); });
        }
        return std::nullopt;
    };
    return run.Run();
}

TEST_F(StoppedRun, ACancelAfterTheSecondOfFiveStatementsIsRefusedNextTime) {
    EXPECT_EQ(RunCancelled("INSERT INTO [StepLog] ([n]) VALUES (2)"), 1);
    EXPECT_EQ(Query("SELECT [n] FROM [StepLog] ORDER BY [n]"), "n\n1\n2\n");
    EXPECT_EQ(LogTexts(), std::string("strErrorMessage\tstrSQLStatement\n") + kUnfinished + "\tNULL\n");
    BoxTexts();
    ExpectRefused(kUnfinished, "cancelled");
    EXPECT_EQ(Query("SELECT COUNT(*) FROM [UpgradeLog]"), "\n1\n");
}

TEST_F(StoppedRun, ACancelBeforeUpgradeRecordsNothingAndTheNextRunUpgrades) {
    EXPECT_EQ(RunCancelled(nullptr), 1);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM [UpgradeLog]"), "\n0\n");
    BoxTexts();
    HeadlessRun next({"/Autorun"});
    EXPECT_EQ(next.Run(), 0) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(Query("SELECT [n] FROM [StepLog] ORDER BY [n]"), "n\n1\n2\n3\n4\n5\n");
    // Stamped and clean: the unfinished entry gave way to the success entry.
    EXPECT_EQ(Query("SELECT [Version], [nBuild] FROM [Version]"),
              "Version\tnBuild\n24.0\t" + std::to_string(DBU_PRODUCT_BUILD) + "\n");
    EXPECT_EQ(LogTexts(), "strErrorMessage\tstrSQLStatement\nNULL\tNULL\n");
}

TEST_F(StoppedRun, AStampThatCannotFinishStampsNothingLeavesTheDatabaseMarkedAndExitsOne) {
    struct Case {
        const char* what;
        std::string manifest;
        bool removeEntry;     // the unfinished entry is deleted behind the run's back
        std::string version;  // the Version table afterwards
        std::string error;    // the failure the run shows and records
    };
    const Case cases[] = {
        {"entry removed", Manifest(), true, "Version\tnBuild\n23.0\t2300\n",
         "The database was not stamped: the entry of this upgrade in UpgradeLog ("},
        {"Version row deleted", Manifest("DELETE FROM [Version]"), false, "Version\tnBuild\n",
         "Version.Version was not set: table Version holds no row."},
    };
    for (const Case& c : cases) {
        SetUp();
        apptest::WriteManifest(c.manifest);
        {
            ProbeScope probe;
            g_probe.before = [&](const std::string& batch,
                                 sqlstore::engine::Connection& inner) -> std::optional<BatchResult> {
                if (c.removeEntry && batch == "BEGIN TRANSACTION") inner.execute("DELETE FROM [UpgradeLog]");
                return std::nullopt;
            };
            HeadlessRun run({"/Autorun"});
            EXPECT_EQ(run.Run(), 1) << c.what;
            const std::vector<std::string> boxes = BoxTexts();
            ASSERT_EQ(boxes.size(), 1u) << c.what;
            EXPECT_EQ(boxes[0].rfind(c.error, 0), 0u) << c.what << ": " << boxes[0];
        }
        EXPECT_EQ(Query("SELECT [Version], [nBuild] FROM [Version]"), c.version) << c.what;
        const std::string log = Query("SELECT [strErrorMessage] FROM [UpgradeLog]");
        EXPECT_EQ(log.rfind("strErrorMessage\n" + c.error, 0), 0u) << c.what << ": " << log;
        EXPECT_EQ(Query("SELECT COUNT(*) FROM [UpgradeLog]"), "\n1\n") << c.what;
    }
    // With its Version row the marked database is refused.
    SetUp();
    Query("INSERT INTO [UpgradeLog] ([strErrorMessage]) VALUES ('Version.Version was not set.')");
    ExpectRefused("Version.Version was not set.", "marked by the stamp");
}

TEST_F(StoppedRun, TheRefusalSaysWhenTheDatabaseIsStillInSingleUserUse) {
    Query("INSERT INTO [UpgradeLog] ([strErrorMessage], [strSQLStatement]) VALUES ('" + std::string(kUnfinished) +
          "', NULL)");
    struct Case {
        const char* userAccess;  // what sys.databases answers; null: the local engine's own answer
        bool sentence;
    };
    const Case cases[] = {{"SINGLE_USER", true}, {"MULTI_USER", false}, {nullptr, false}};
    for (const Case& c : cases) {
        const std::string what = c.userAccess ? c.userAccess : "(engine)";
        ProbeScope probe;
        g_probe.before = [&](const std::string& batch, sqlstore::engine::Connection&) -> std::optional<BatchResult> {
            if (c.userAccess == nullptr || batch.find("sys.databases") == std::string::npos) return std::nullopt;
            BatchResult answer;
            answer.resultSets.push_back({{"user_access_desc"}, {{std::string(c.userAccess)}}});
            return answer;
        };
        ExpectRefused(std::string(kUnfinished) + (c.sentence ? std::string("\r\n\r\n") + kSingleUser : ""), what);
    }
}

}  // namespace
