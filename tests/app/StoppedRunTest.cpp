// Runs that stop before their end (killed, cancelled, or failing at the stamp) and the run
// that comes after them, in process on a tool-made local server.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "libs/sqlstore/engine/Engine.h"
#include "platform/ui/MessageBoxHook.h"
#include "tests/app/AppTestSupport.h"
#include "tests/run/HeadlessFrontEnd.h"

namespace {

using dbutest::ToolServerEnvironment;
using sqlstore::engine::BatchResult;

auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ToolServerEnvironment());

constexpr const char* kUnfinished = "The upgrade did not finish: it was stopped before its last statement.";
constexpr const char* kRefusal =
    "A previous upgrade of the database failed, please restore a backup and try again. If the database upgrade "
    "continues to fail then please contact support.\r\n\r\nError: ";
constexpr const char* kSingleUser =
    "The database is still in single-user mode: bring it back to multi-user use after restoring it.";

// Five builds of one statement each; lastStep replaces the fifth.
std::string Manifest(const std::string& lastStep = "INSERT INTO [StepLog] ([n]) VALUES (5)") {
    std::string text = "<DatabaseUpgrades><DatabaseVersion Version=\"24.0\"><DatabaseBuild Build=\"2300\"/>";
    for (int n = 1; n <= 5; ++n) {
        std::string sql = n < 5 ? "INSERT INTO [StepLog] ([n]) VALUES (" + std::to_string(n) + ")" : lastStep;
        text += "<DatabaseBuild Build=\"23" + std::to_string(n) + "0\"><SQL>" + sql + "</SQL></DatabaseBuild>";
    }
    return text + "</DatabaseVersion></DatabaseUpgrades>";
}

// The test's engine over the local one. It counts every batch of the process, from 1, and
// can answer a batch itself or act before it runs; at call killAt the process kills itself.
struct Probe {
    std::mutex mutex;
    std::vector<std::string> batches;
    int killAt = 0;
    std::function<std::optional<BatchResult>(const std::string&, sqlstore::engine::Connection&)> before;
};
Probe g_probe;

class ProbeConnection : public sqlstore::engine::Connection {
public:
    explicit ProbeConnection(std::unique_ptr<sqlstore::engine::Connection> inner) : m_inner(std::move(inner)) {}
    BatchResult execute(std::string_view batch, std::span<const sqlstore::engine::Value> params) override {
        int call = 0;
        {
            std::lock_guard lock(g_probe.mutex);
            g_probe.batches.emplace_back(batch);
            call = static_cast<int>(g_probe.batches.size());
        }
        if (call == g_probe.killAt) ::raise(SIGKILL);
        if (g_probe.before) {
            if (std::optional<BatchResult> answer = g_probe.before(std::string(batch), *m_inner)) return *answer;
        }
        return m_inner->execute(batch, params);
    }
    std::string databaseName() const override { return m_inner->databaseName(); }
    std::string serverName() const override { return m_inner->serverName(); }

private:
    std::unique_ptr<sqlstore::engine::Connection> m_inner;
};

struct ProbeScope {
    ProbeScope() {
        sqlstore::engine::setConnectionWrapper([](std::unique_ptr<sqlstore::engine::Connection> inner) {
            return std::make_unique<ProbeConnection>(std::move(inner));
        });
    }
    ~ProbeScope() {
        sqlstore::engine::setConnectionWrapper({});
        g_probe.batches.clear();
        g_probe.killAt = 0;
        g_probe.before = nullptr;
    }
};

// One run of the program on the headless front end; the exit code.
struct HeadlessRun {
    explicit HeadlessRun(std::vector<const char*> args) { apptest::SetCommandLine(std::move(args)); }
    int Run() {
        dbu::ui::FrontEndScope scope(frontEnd);
        EXPECT_FALSE(app.InitInstance());
        return app.ExitInstance();
    }
    HeadlessFrontEnd frontEnd;
    CDatabaseUpgraderApp app;
};

std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const dbu::ui::MessageBoxRecord& record : dbu::ui::TakeMessageBoxRecords()) texts.push_back(record.text);
    return texts;
}

std::string Query(const std::string& sql) { return ToolServerEnvironment::Query(sql); }

// Everything a run could change.
std::string State() {
    return Query("SELECT [Version], [nBuild] FROM [Version]") +
           Query("SELECT [nUpgradeLogID], [strUserName], [strVersion], [nBuild], [strErrorMessage], "
                 "[strSQLStatement] FROM [UpgradeLog] ORDER BY [nUpgradeLogID]") +
           Query("SELECT [n] FROM [StepLog] ORDER BY [n]");
}

std::string LogTexts() { return Query("SELECT [strErrorMessage], [strSQLStatement] FROM [UpgradeLog]"); }

class StoppedRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Query("CREATE TABLE [StepLog] ([n] int)");
        Query("ALTER TABLE [UpgradeLog] ADD strSQLStatement TEXT");
        Query("ALTER TABLE [UpgradeLog] ADD strErrorMessage TEXT");
    }
    void SetUp() override {
        Query("DELETE FROM [StepLog]");
        Query("DELETE FROM [UpgradeLog]");
        Query("IF NOT EXISTS (SELECT * FROM [Version]) INSERT INTO [Version] ([Version], [nBuild]) VALUES ('23.0', 2300)");
        Query("UPDATE [Version] SET [Version] = '23.0', [nBuild] = 2300");
        apptest::WriteManifest(Manifest());
        dbu::ui::ClearMessageBoxAnswers();
        dbu::ui::TakeMessageBoxRecords();
    }

    // The run after a stopped one: refused with the failed-run message, changing nothing.
    static void ExpectRefused(const std::string& error, const std::string& what) {
        const std::string before = State();
        HeadlessRun next({"/Autorun"});
        EXPECT_EQ(next.Run(), 1) << what;
        const std::vector<std::string> boxes = BoxTexts();
        ASSERT_EQ(boxes.size(), 1u) << what;
        EXPECT_EQ(boxes[0], kRefusal + error) << what;
        EXPECT_EQ(State(), before) << what;
    }
};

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
        HeadlessRun run({"/Autorun"});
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
        std::size_t index;   // the batch that never runs
        const char* steps;   // what StepLog holds afterwards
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
        ExpectRefused(std::string(kUnfinished) + "\r\nSQL: ", c.where);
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
    ExpectRefused(std::string(kUnfinished) + "\r\nSQL: ", "cancelled");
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
        bool removeEntry;      // the unfinished entry is deleted behind the run's back
        std::string version;   // the Version table afterwards
        std::string error;     // the failure the run shows and records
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
    ExpectRefused("Version.Version was not set.\r\nSQL: ", "marked by the stamp");
}

TEST_F(StoppedRun, TheRefusalSaysWhenTheDatabaseIsStillInSingleUserUse) {
    Query("INSERT INTO [UpgradeLog] ([strErrorMessage], [strSQLStatement]) VALUES ('" + std::string(kUnfinished) +
          "', NULL)");
    struct Case {
        const char* userAccess;   // what sys.databases answers; null: the local engine's own answer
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
        ExpectRefused(std::string(kUnfinished) + "\r\nSQL: " + (c.sentence ? std::string("\r\n\r\n") + kSingleUser : ""),
                      what);
    }
}

}  // namespace
