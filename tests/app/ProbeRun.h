// Runs of the application object in process, on a tool-made local server, through a test
// engine that sees every batch of the process and can act before one runs.
#pragma once

#include <signal.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "libs/sqlstore/engine/Engine.h"
#include "platform/ui/MessageBoxHook.h"
#include "tests/app/AppTestSupport.h"
#include "tests/run/HeadlessFrontEnd.h"

namespace proberun {

using dbutest::ToolServerEnvironment;
using sqlstore::engine::BatchResult;

constexpr const char* kUnfinished = "The upgrade did not finish: it was stopped before its last statement.";
constexpr const char* kRefusal =
    "A previous upgrade of the database failed, please restore a backup and try again. If the database upgrade "
    "continues to fail then please contact support.\r\n\r\nError: ";
constexpr const char* kSingleUser =
    "The database is still in single-user mode: bring it back to multi-user use after restoring it.";

// Five builds of one statement each; lastStep replaces the fifth.
inline std::string Manifest(const std::string& lastStep = "INSERT INTO [StepLog] ([n]) VALUES (5)") {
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
inline Probe g_probe;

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

inline std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const dbu::ui::MessageBoxRecord& record : dbu::ui::TakeMessageBoxRecords()) texts.push_back(record.text);
    return texts;
}

inline std::string Query(const std::string& sql) {
    return ToolServerEnvironment::Query(sql);
}

// Everything a run could change.
inline std::string State() {
    return Query("SELECT [Version], [nBuild] FROM [Version]") +
           Query(
               "SELECT [nUpgradeLogID], [strUserName], [strVersion], [nBuild], [strErrorMessage], "
               "[strSQLStatement] FROM [UpgradeLog] ORDER BY [nUpgradeLogID]") +
           Query("SELECT [n] FROM [StepLog] ORDER BY [n]");
}

inline std::string LogTexts() {
    return Query("SELECT [strErrorMessage], [strSQLStatement] FROM [UpgradeLog]");
}

class ProbeRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Query("CREATE TABLE [StepLog] ([n] int)");
        Query("ALTER TABLE [UpgradeLog] ADD strSQLStatement TEXT");
        Query("ALTER TABLE [UpgradeLog] ADD strErrorMessage TEXT");
    }
    void SetUp() override {
        Query("DELETE FROM [StepLog]");
        Query("DELETE FROM [UpgradeLog]");
        Query(
            "IF NOT EXISTS (SELECT * FROM [Version]) INSERT INTO [Version] ([Version], [nBuild]) VALUES ('23.0', "
            "2300)");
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

}  // namespace proberun
