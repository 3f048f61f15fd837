// The upgrade dialog under offscreen Qt, driven as a user would; screenshots of it before
// and during a run go to the test artifacts.
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "app/AboutDlg.h"
#include "libs/sqlstore/engine/Engine.h"
#include "platform/ui/qt/QtDialogView.h"
#include "tests/run/RunFixture.h"
#include "tests/ui/QtUiTest.h"

namespace {

using dbu::ui::QtDialogWindow;
using Batches = std::vector<std::string>;

// The application with its real About box.
class QtRunApp : public CUpgradeRunBase {
public:
    void ShowAboutBox(CWnd* pParent) override {
        AboutDlg about(pParent);
        about.DoModal();
    }
    CString GetLogUserName() const override { return {}; }
    CString GetLogVersion() const override { return "24.0"; }
    unsigned GetLogBuild() const override { return 2400; }
};

class QtUpgradeDialog : public QtUiTest {
protected:
    static void Screenshot(QWidget* window, const char* name) {
        const char* folder = std::getenv("DBU_TEST_ARTIFACTS");
        if (folder == nullptr) return;
        QDir().mkpath(folder);
        QString path = QStringLiteral("%1/upgrade-dialog-%2.png").arg(folder).arg(name);
        EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    }
    // On the worker: runs f on the UI thread with the open window.
    void OnUi(const std::function<void(QtDialogWindow*)>& f) {
        s_frontEnd->Send([&] { f(m_pWindow); });
    }

    QtRunApp m_app;
    std::shared_ptr<RecordingServer> m_server = std::make_shared<RecordingServer>();
    QtDialogWindow* m_pWindow = nullptr;
};

TEST_F(QtUpgradeDialog, CancelBeforeUpgradeClosesWithoutAQuestion) {
    CStringArray list = MakeList({"S1"});
    TestUpgraderDlg dialog(list, RunEnvironment::Details(), m_server);
    bool cancelFocused = false;
    WhenOpen<QtDialogWindow>([&](QtDialogWindow* window) {
        Screenshot(window, "before-upgrade");
        EXPECT_EQ(Control<QLabel>(window, 1002)->text().toStdString(),
                  "Important: Please ensure you have backed up your database before upgrading.");
        EXPECT_TRUE(Control<QPushButton>(window, 1001)->isEnabled());
        cancelFocused = window->focusWidget() == Control<QPushButton>(window, IDCANCEL);
        QTest::mouseClick(Control<QPushButton>(window, IDCANCEL), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(cancelFocused);
    EXPECT_TRUE(dbu::ui::TakeMessageBoxRecords().empty());
    EXPECT_TRUE(m_server->Batches().empty());
    EXPECT_FALSE(m_app.m_bUpgradeSucceeded);
}

TEST_F(QtUpgradeDialog, CancelDuringTheRunAsksAndAYesLetsTheRunningStatementComplete) {
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        m_server = std::make_shared<RecordingServer>();
        m_app.m_bUpgradeSucceeded = true;
        bool cancelGreyed = false, closeGreyed = false, upgradeGreyed = false;
        TestUpgraderDlg* pDialog = nullptr;
        int bar = -1;
        std::string advice;
        m_server->onExecute = [&](const std::string& batch) {
            if (batch != "S2") return;
            OnUi([&](QtDialogWindow* window) {
                bar = Control<QProgressBar>(window, 1000)->value();
                advice = Control<QLabel>(window, 1004)->text().toStdString();
                upgradeGreyed = !Control<QPushButton>(window, 1001)->isEnabled();
                if (answer == IDYES) Screenshot(window, "running");
                dbu::ui::PushMessageBoxAnswer(answer);
                QTest::mouseClick(Control<QPushButton>(window, IDCANCEL), Qt::LeftButton);
                cancelGreyed = !Control<QPushButton>(window, IDCANCEL)->isEnabled();
                closeGreyed = pDialog->GetSystemMenu(FALSE)->GetMenuState(SC_CLOSE) == MF_GRAYED;
                if (answer == IDYES) Screenshot(window, "cancel-requested");
            });
        };
        CStringArray list = MakeList({"S1", "S2", "S3"});
        TestUpgraderDlg dialog(list, RunEnvironment::Details(), m_server);
        pDialog = &dialog;
        WhenOpen<QtDialogWindow>([&](QtDialogWindow* window) {
            m_pWindow = window;
            QTest::mouseClick(Control<QPushButton>(window, 1001), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.DoModal(), 0);
        EXPECT_EQ(bar, 33);
        EXPECT_EQ(advice, "Upgrading Database...");
        EXPECT_TRUE(upgradeGreyed);
        EXPECT_EQ(cancelGreyed, answer == IDYES);
        EXPECT_EQ(closeGreyed, answer == IDYES);
        Batches ran = answer == IDYES ? Batches{"S1", "S2"} : Batches{"S1", "S2", "S3"};
        EXPECT_EQ(TestUpgraderDlg::ListBatches(m_server->Batches()), ran);
        EXPECT_EQ(static_cast<bool>(m_app.m_bUpgradeSucceeded), answer == IDNO);
        auto records = dbu::ui::TakeMessageBoxRecords();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].text, "Are you sure you wish to cancel the database upgrading?");
    }
}

TEST_F(QtUpgradeDialog, ACancelQuestionStillOpenWhenTheRunCompletesIsClosedAndTheRunCounts) {
    m_app.m_bUpgradeSucceeded = true;
    bool questionShown = false;
    m_server->onExecute = [&](const std::string& batch) {
        if (batch != "S2") return;
        // The question opens on the UI thread and stays there, unanswered, while the run goes on.
        s_frontEnd->Post([&] { QTest::mouseClick(Control<QPushButton>(m_pWindow, IDCANCEL), Qt::LeftButton); });
        while (!questionShown) {
            OnUi([&](QtDialogWindow*) {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                questionShown = box != nullptr && box->isVisible() &&
                                box->text() == "Are you sure you wish to cancel the database upgrading?";
            });
        }
    };
    CStringArray list = MakeList({"S1", "S2", "S3"});
    TestUpgraderDlg dialog(list, RunEnvironment::Details(), m_server);
    WhenOpen<QtDialogWindow>([&](QtDialogWindow* window) {
        m_pWindow = window;
        QTest::mouseClick(Control<QPushButton>(window, 1001), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_TRUE(questionShown);
    EXPECT_EQ(TestUpgraderDlg::ListBatches(m_server->Batches()), (Batches{"S1", "S2", "S3"}));
    EXPECT_TRUE(m_app.m_bUpgradeSucceeded);
    EXPECT_EQ(dialog.GetRunEnding(), CDatabaseUpgraderDlg::RunEnding::Completed);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(QtUpgradeDialog, TheAboutEntryOfTheSystemMenuShowsTheAboutBox) {
    CStringArray list = MakeList({"S1"});
    TestUpgraderDlg dialog(list, RunEnvironment::Details(), m_server);
    QString version;
    QStringList entries;
    WhenOpen<QtDialogWindow>([&](QtDialogWindow* upgrade) {
        WhenShown<QMenu>(upgrade, "systemMenu", [&, upgrade](QMenu* menu) {
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions()) entries << (action->isSeparator() ? "-" : action->text());
            WhenOpen<QtDialogWindow>([&, upgrade](QtDialogWindow* about) {
                if (about == upgrade) return;
                version = Control<QLabel>(about, 1007)->text();
                QTest::mouseClick(Control<QPushButton>(about, IDOK), Qt::LeftButton);
                QTimer::singleShot(
                    0, [upgrade] { QTest::mouseClick(Control<QPushButton>(upgrade, IDCANCEL), Qt::LeftButton); });
            });
            menu->actions().last()->trigger();
            menu->close();
        });
        upgrade->ShowSystemMenu(QPoint(5, 5));
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(entries, (QStringList{"&Close", "-", "&About Database Upgrader"}));
    EXPECT_EQ(version, "Database Upgrader Version 24.0");
}

}  // namespace
