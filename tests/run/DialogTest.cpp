// The upgrade dialog's endings, its menu and the DataServer clean-up, on a front end that
// shows nothing and an engine that records the order of calls.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "libs/sqlstore/engine/Engine.h"
#include "platform/afx/MessageBox.h"
#include "tests/run/RunTestSupport.h"

namespace fs = std::filesystem;

namespace {

using Batches = std::vector<std::string>;

class UpgradeDialog : public RunTest {
protected:
    INT_PTR Show(TestUpgraderDlg& dialog, const std::function<void(dbu::ui::DialogCore&)>& onOpen = {}) {
        m_frontEnd.OnOpen = [this, onOpen](dbu::ui::DialogCore& core) {
            m_pCore = &core;
            if (onOpen) onOpen(core);
        };
        INT_PTR result = dialog.DoModal();
        m_pCore = nullptr;
        return result;
    }

    std::shared_ptr<RecordingServer> m_server = std::make_shared<RecordingServer>();
};

TEST_F(UpgradeDialog, CancelBeforeUpgradeClosesWithoutAQuestionAndRecordsNothing) {
    CStringArray list = MakeList({"S1"});
    TestUpgraderDlg dialog(list, RunEnvironment::Details(), m_server);
    EXPECT_EQ(Show(dialog, [](dbu::ui::DialogCore& core) { core.UserCommand(IDCANCEL); }), IDCANCEL);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(m_server->Batches().empty());
    EXPECT_FALSE(m_app.m_bUpgradeSucceeded);
    CString error, sql;
    EXPECT_EQ(dialog.GetResult(error, sql), 0);
}

TEST_F(UpgradeDialog, ACancelDuringTheRunEndsItOnlyWhenConfirmedBeforeTheLastEntry) {
    struct Case {
        const char* name;
        const char* cancelAt;  // the batch during which Cancel is pressed; null: after the walk
        int answer;
        Batches ran;
        bool succeeded;
    };
    const Case cases[] = {
        {"answered No", "S2", IDNO, {"S1", "S2", "S3"}, true},
        {"answered Yes: the running statement completes, the next never starts", "S2", IDYES, {"S1", "S2"}, false},
        {"confirmed during the last entry", "S3", IDYES, {"S1", "S2", "S3"}, true},
        {"confirmed after the last entry, before the done message", nullptr, IDYES, {"S1", "S2", "S3"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server = std::make_shared<RecordingServer>();
        m_app.m_bUpgradeSucceeded = true;
        bool completedBeforeCancel = false;
        if (c.cancelAt) {
            m_server->onExecute = [&](const std::string& batch) {
                if (batch != c.cancelAt) return;
                dbu::ui::PushMessageBoxAnswer(c.answer);
                PressCancelFromWorker();
            };
        } else {
            m_server->onClose = [&] {
                completedBeforeCancel = m_app.m_bUpgradeSucceeded.IsCompleted();
                dbu::ui::PushMessageBoxAnswer(c.answer);
                PressCancelFromWorker();
            };
        }
        CStringArray list = MakeList({"S1", "S2", "S3"});
        TestUpgraderDlg dialog(list, RunEnvironment::Details(), m_server);
        EXPECT_EQ(Show(dialog, [](dbu::ui::DialogCore& core) { core.UserCommand(1001); }), 0);
        EXPECT_EQ(TestUpgraderDlg::ListBatches(m_server->Batches()), c.ran);
        EXPECT_EQ(static_cast<bool>(m_app.m_bUpgradeSucceeded), c.succeeded);
        if (!c.cancelAt) {
            EXPECT_TRUE(completedBeforeCancel);
        }
        CString error, sql;
        EXPECT_EQ(dialog.GetResult(error, sql), 1);
        EXPECT_TRUE(error.IsEmpty() && sql.IsEmpty());
        auto records = dbu::ui::TakeMessageBoxRecords();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].text, "Are you sure you wish to cancel the database upgrading?");
        EXPECT_EQ(records[0].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
        HeadlessFrontEnd::Seen seen = m_frontEnd.LastSeen();
        EXPECT_EQ(seen.enabled[IDCANCEL], c.answer == IDNO);
        EXPECT_EQ(seen.closeGrayed, c.answer == IDYES);
        EXPECT_EQ(dialog.CancelRequested(), c.answer == IDYES);
    }
}

TEST_F(UpgradeDialog, AutorunStartsAsTheDialogOpensWithTheFocusOnCancelAndTheAboutEntryInTheMenu) {
    m_app.m_bAutorun = true;
    CStringArray list = MakeList({"S1"});
    TestUpgraderDlg dialog(list, RunEnvironment::Details(), m_server);
    HeadlessFrontEnd::Seen atOpen;
    bool bigIcon = false, smallIcon = false;
    Show(dialog, [&](dbu::ui::DialogCore& core) {
        atOpen = m_frontEnd.LastSeen();
        bigIcon = core.GetIcon(true) != nullptr;
        smallIcon = core.GetIcon(false) != nullptr;
        core.UserSystemCommand(IDM_ABOUTBOX);
    });
    EXPECT_TRUE(dialog.Running());
    EXPECT_FALSE(atOpen.enabled[1001]);
    EXPECT_EQ(atOpen.focusId, IDCANCEL);
    ASSERT_EQ(atOpen.menu.size(), 3u);
    EXPECT_EQ(atOpen.menu[0].id, SC_CLOSE);
    EXPECT_TRUE(atOpen.menu[1].separator);
    EXPECT_EQ(atOpen.menu[2].id, IDM_ABOUTBOX);
    EXPECT_EQ(atOpen.menu[2].text, "&About Database Upgrader");
    EXPECT_TRUE(bigIcon && smallIcon);
    EXPECT_EQ(m_app.m_nAboutShown, 1);
    EXPECT_EQ(TestUpgraderDlg::ListBatches(m_server->Batches()), (Batches{"S1"}));
    EXPECT_TRUE(m_app.m_bUpgradeSucceeded);
}

TEST_F(UpgradeDialog, AnEmptyListClosesAtOnceWithTheFlagUntouchedAndTheFolderLeftAlone) {
    fs::create_directories(RunEnvironment::DataServerFolder());
    std::ofstream(RunEnvironment::DataServerFolder() / "cache.dat") << "x";
    CStringArray list;
    TestUpgraderDlg dialog(list, RunEnvironment::Details(), m_server);
    EXPECT_EQ(Show(dialog, [](dbu::ui::DialogCore& core) { core.UserCommand(1001); }), 0);
    EXPECT_FALSE(m_frontEnd.LastSeen().enabled[1001]);
    EXPECT_TRUE(m_app.m_bUpgradeSucceeded);
    EXPECT_TRUE(m_server->Batches().empty());
    EXPECT_TRUE(fs::exists(RunEnvironment::DataServerFolder() / "cache.dat"));
    fs::remove_all(RunEnvironment::Root() / "data" / "Orvane");
}

// The DataServer folder as a test lays it out; Outside() is a folder beside it.
class DataServer : public UpgradeDialog {
protected:
    void TearDown() override {
        fs::remove_all(RunEnvironment::Root() / "data" / "Orvane");
        fs::remove_all(Outside());
    }
    static fs::path Orvane() { return RunEnvironment::Root() / "data" / "Orvane"; }
    static fs::path Outside() { return RunEnvironment::Root() / "outside"; }
    static void Write(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "data";
    }
    // The entries under a folder, relative, sorted; links marked with "@".
    static std::vector<std::string> Listing(const fs::path& folder) {
        std::vector<std::string> names;
        if (!fs::exists(fs::symlink_status(folder))) return names;
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
            names.push_back(fs::relative(it->path(), folder).string() + (it->is_symlink() ? "@" : ""));
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    void RunOnce() {
        CStringArray list = MakeList({"S1"});
        TestUpgraderDlg dialog(list, RunEnvironment::Details(), m_server);
        Show(dialog, [](dbu::ui::DialogCore& core) { core.UserCommand(1001); });
        EXPECT_EQ(TestUpgraderDlg::ListBatches(m_server->Batches()), (Batches{"S1"}));
        EXPECT_TRUE(m_app.m_bUpgradeSucceeded);
        EXPECT_TRUE(BoxTexts().empty());
    }
};

TEST_F(DataServer, AMissingFolderDeletesNothingAndTheRunGoesOn) {
    RunOnce();
    EXPECT_FALSE(fs::exists(Orvane()));
}

TEST_F(DataServer, FilesAndLinksDirectlyInsideAreDeletedAndSubfoldersStay) {
    const fs::path folder = RunEnvironment::DataServerFolder();
    Write(folder / "one.dat");
    Write(folder / ".hidden");
    Write(folder / "sub" / "kept.dat");
    Write(Outside() / "target.dat");
    fs::create_directories(Outside() / "folder");
    fs::create_symlink(Outside() / "target.dat", folder / "to-file");
    fs::create_symlink(Outside() / "folder", folder / "to-folder");
    fs::create_symlink(Outside() / "missing", folder / "dangling");
    RunOnce();
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"sub", "sub/kept.dat"}));
    EXPECT_EQ(Listing(Outside()), (std::vector<std::string>{"folder", "target.dat"}));
}

TEST_F(DataServer, ALinkInPlaceOfEitherFolderDeletesNothing) {
    for (const char* linked : {"Orvane", "DataServer"}) {
        SCOPED_TRACE(linked);
        fs::remove_all(Orvane());
        fs::remove_all(Outside());
        m_server = std::make_shared<RecordingServer>();
        fs::path real = Outside() / "real";
        Write(real / "DataServer" / "file.dat");
        Write(real / "file.dat");
        if (std::string(linked) == "Orvane") {
            fs::create_directories(Orvane().parent_path());
            fs::create_symlink(real, Orvane());
        } else {
            fs::create_directories(Orvane());
            fs::create_symlink(real, Orvane() / "DataServer");
        }
        RunOnce();
        EXPECT_EQ(Listing(real), (std::vector<std::string>{"DataServer", "DataServer/file.dat", "file.dat"}));
    }
}

}  // namespace
