// The upgrade dialog on the console front end without a terminal, as an unattended run
// sees it, and Ctrl-C and a termination request during a run.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "libs/sqlstore/engine/Engine.h"
#include "platform/afx/MessageBox.h"
#include "platform/ui/MessageBoxHook.h"
#include "platform/ui/console/ConsoleFrontEnd.h"
#include "tests/run/RunFixture.h"

namespace {

using Batches = std::vector<std::string>;
constexpr const char* kQuestion = "Are you sure you wish to cancel the database upgrading?";

class ConsoleUpgrade : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe(m_input), 0);
        char path[] = "/tmp/dbu-run-console-XXXXXX";
        m_output = mkstemp(path);
        ASSERT_GE(m_output, 0);
        unlink(path);
        m_frontEnd = std::make_unique<dbu::ui::ConsoleFrontEnd>(dbu::ui::ConsoleStreams{m_input[0], m_output});
        m_scope = std::make_unique<dbu::ui::FrontEndScope>(*m_frontEnd);
        AfxSetAppName("Database Upgrader");
        dbu::ui::ClearMessageBoxAnswers();
        dbu::ui::TakeMessageBoxRecords();
    }
    void TearDown() override {
        m_scope.reset();
        m_frontEnd.reset();
        close(m_input[0]);
        close(m_input[1]);
        close(m_output);
    }
    std::string Output() {
        std::string text;
        lseek(m_output, 0, SEEK_SET);
        char buffer[4096];
        ssize_t n;
        while ((n = read(m_output, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }
    // Gathers the message boxes shown so far; how many had the text.
    int Shown(const char* text) {
        for (auto& record : dbu::ui::TakeMessageBoxRecords()) m_boxes.push_back(record.text);
        return static_cast<int>(std::count(m_boxes.begin(), m_boxes.end(), text));
    }

    int m_input[2] = {-1, -1};
    int m_output = -1;
    std::unique_ptr<dbu::ui::ConsoleFrontEnd> m_frontEnd;
    std::unique_ptr<dbu::ui::FrontEndScope> m_scope;
    std::vector<std::string> m_boxes;
    RunTestApp m_app;
    std::shared_ptr<RecordingServer> m_server = std::make_shared<RecordingServer>();
};

TEST_F(ConsoleUpgrade, WithoutAutorunTheDialogReceivesCancelAndClosesHavingRunNothing) {
    CStringArray list = MakeList({"S1"});
    TestUpgraderDlg dialog(list, RunEnvironment::Details(), m_server);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(m_server->Batches().empty());
    EXPECT_FALSE(m_app.m_bUpgradeSucceeded);
    CString error, sql;
    EXPECT_EQ(dialog.GetResult(error, sql), 0);
    std::string out = Output();
    EXPECT_NE(out.find("Important: Please ensure you have backed up your database before upgrading."),
              std::string::npos)
        << out;
    EXPECT_EQ(Shown(kQuestion), 0);
}

TEST_F(ConsoleUpgrade, WithAutorunTheRunIsLeftToFinishAndPrintsItsProgress) {
    m_app.m_bAutorun = true;
    CStringArray list = MakeList({"S1", "S2", "S3", "S4"});
    TestUpgraderDlg dialog(list, RunEnvironment::Details(), m_server);
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_EQ(TestUpgraderDlg::ListBatches(m_server->Batches()), (Batches{"S1", "S2", "S3", "S4"}));
    EXPECT_TRUE(m_app.m_bUpgradeSucceeded);
    std::string out = Output();
    EXPECT_NE(out.find("Upgrading Database..."), std::string::npos) << out;
    EXPECT_NE(out.find("Progress: 100%\n"), std::string::npos) << out;
    // Nobody is there to cancel: the run is not asked about.
    EXPECT_NE(out.find("(No terminal: the dialog runs to its end.)"), std::string::npos) << out;
    EXPECT_EQ(out.find("answers Cancel"), std::string::npos) << out;
    EXPECT_EQ(Shown(kQuestion), 0);
}

TEST_F(ConsoleUpgrade, CtrlCAsksAsCancelDoesAndATerminationRequestCancelsWithoutAsking) {
    struct Case {
        const char* name;
        int signal;
        int answer;  // to the question, when one is asked
        Batches ran;
        bool succeeded;
    };
    const Case cases[] = {
        {"Ctrl-C answered No", SIGINT, IDNO, {"S1", "S2", "S3"}, true},
        {"Ctrl-C answered Yes", SIGINT, IDYES, {"S1", "S2"}, false},
        {"a termination request", SIGTERM, 0, {"S1", "S2"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server = std::make_shared<RecordingServer>();
        m_boxes.clear();
        m_app.m_bAutorun = true;
        m_app.m_bUpgradeSucceeded = true;
        CStringArray list = MakeList({"S1", "S2", "S3"});
        TestUpgraderDlg dialog(list, RunEnvironment::Details(), m_server);
        m_server->onExecute = [&](const std::string& batch) {
            if (batch != "S2") return;
            if (c.answer != 0) dbu::ui::PushMessageBoxAnswer(c.answer);
            ::kill(::getpid(), c.signal);
            // The statement runs on until the UI thread has handled the signal.
            while (c.answer == IDNO ? Shown(kQuestion) < 1 : !dialog.CancelRequested()) std::this_thread::yield();
        };
        EXPECT_EQ(dialog.DoModal(), 0);
        EXPECT_EQ(TestUpgraderDlg::ListBatches(m_server->Batches()), c.ran);
        EXPECT_EQ(static_cast<bool>(m_app.m_bUpgradeSucceeded), c.succeeded);
        CString error, sql;
        EXPECT_EQ(dialog.GetResult(error, sql), 1);
        EXPECT_TRUE(error.IsEmpty() && sql.IsEmpty());
        EXPECT_EQ(Shown(kQuestion), c.signal == SIGINT ? 1 : 0);
    }
    // Once the dialog has closed, the signals end the process again.
    struct sigaction current {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
    ASSERT_EQ(::sigaction(SIGINT, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

}  // namespace
