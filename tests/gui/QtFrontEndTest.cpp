// The real program's Qt front end on a desktop of each test's own (an X server with a window
// manager), worked as a person works it: windows found by their captions, buttons clicked where
// the dialog templates put them, keys typed. What a person would look at is kept as screenshots
// in test-artifacts/gui/<case>/.
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "tests/e2e/DatabaseWriteHold.h"
#include "tests/e2e/E2eFixture.h"
#include "tests/gui/Desktop.h"
#include "tests/gui/GuiProgram.h"
#include "tests/gui/TemplatePoint.h"

namespace {

using namespace gui;
using e2e::Quote;

// The upgrade dialog's caption, and every message box's.
constexpr const char* kUpgrader = "Database Upgrader";
constexpr const char* kLogin = "Database Upgrade Login";
constexpr const char* kBuildScript = "Generate Build Script";

constexpr int kUpgradeDialog = 102;
constexpr int kBuildScriptDialog = 147;
constexpr int kLoginDialog = 148;
constexpr int kOkButton = 1;
constexpr int kCancelButton = 2;
constexpr int kUpgradeButton = 1001;
constexpr int kPasswordEdit = 1003;  // in both forms
constexpr int kUserNameEdit = 1004;
constexpr int kBuildEdit = 1004;

constexpr const char* kGenerationPassword = "Gen-pw-1";
constexpr const char* kVersionQuery = "SELECT [Version], [nBuild] FROM [Version]";
constexpr const char* kLogQuery = "SELECT [strVersion], [nBuild], [strErrorMessage] FROM [UpgradeLog]";
constexpr const char* kLogHeader = "strVersion\tnBuild\tstrErrorMessage\n";

// A form's edit and what is typed into it.
struct Entry {
    int control;
    std::string text;
};

class DesktopRun : public e2e::UpgraderFixture {
protected:
    void SetUp() override {
        // The test command installs these: a machine without them must not pass for one that works.
        const std::string missing = MissingDesktopTools();
        ASSERT_TRUE(missing.empty()) << missing;
        e2e::UpgraderFixture::SetUp();
        if (HasFatalFailure()) return;
        m_desktop = std::make_unique<Desktop>(m_root / "desktop");
        ASSERT_TRUE(m_desktop->Problem().empty()) << m_desktop->Problem();
    }
    void TearDown() override {
        m_program.reset();
        m_desktop.reset();
        if (!m_root.empty()) e2e::UpgraderFixture::TearDown();
    }

    // The case's screenshots go to its own folder, emptied of an earlier run's.
    void Case(const std::string& name) {
        m_shots = fs::path(DBU_GUI_ARTIFACTS) / name;
        fs::remove_all(m_shots);
        fs::create_directories(m_shots);
    }
    // A screenshot of the screen once the window is drawn and nothing moves.
    void Shot(WindowId window, const std::string& name) {
        EXPECT_TRUE(m_desktop->WaitUntilSettled(window)) << "the screen did not settle for " << name;
        const std::string number = std::to_string(++m_shotCount);
        m_desktop->Screenshot(m_shots / ((m_shotCount < 10 ? "0" : "") + number + "-" + name + ".png"));
    }

    void Start(const std::string& arguments) {
        m_program = std::make_unique<GuiProgram>(Environment() + Quote(DBU_UPGRADER) + " " + arguments,
                                                 m_desktop->Display(), m_root / "upgrader.log");
        ASSERT_TRUE(m_program->Started());
    }
    // A window with that caption that is not one of those known; 0 when the program ended first.
    WindowId WaitForWindow(const std::string& caption, const std::vector<WindowId>& known = {}) {
        WindowId found = 0;
        WaitUntil([&] {
            for (WindowId window : m_desktop->Windows(caption)) {
                if (std::find(known.begin(), known.end(), window) != known.end()) continue;
                found = window;
                return true;
            }
            return !m_program->Running();
        });
        if (found == 0)
            ADD_FAILURE() << "no window \"" << caption << "\" was shown; the program wrote:\n" << m_program->Output();
        return found;
    }
    bool WaitForWindowGone(WindowId window) {
        return WaitUntil([&] { return !m_desktop->IsShown(window); });
    }
    // A box shown for its dialog: one entry in a task bar, and over the middle of the dialog.
    void ExpectOver(WindowId box, WindowId dialog) {
        EXPECT_EQ(m_desktop->TransientFor(box), dialog);
        const WindowBox shown = m_desktop->Box(box);
        const WindowBox under = m_desktop->Box(dialog);
        // Qt places a box before the window manager has framed it, guessing a frame up to 10
        // pixels wide: a box off by that much still stands over the middle of its dialog.
        EXPECT_NEAR(shown.CentreX(), under.CentreX(), 12) << "a box " << shown.width << " wide at x " << shown.x
                                                          << ", its dialog " << under.width << " wide at x " << under.x;
        EXPECT_TRUE(shown.FitsScreen(Desktop::kScreenWidth, Desktop::kScreenHeight));
    }
    // A click in the middle of a control, where the dialog's template puts it.
    void Press(WindowId window, int dialogId, int controlId) {
        const WindowBox box = m_desktop->Box(window);
        const std::optional<Point> point = ControlCentre(dialogId, controlId, box.width, box.height);
        ASSERT_TRUE(point) << "dialog " << dialogId << " has no control " << controlId;
        m_desktop->Click(window, point->x, point->y);
    }
    // What a person types into an edit: its old text selected and typed over.
    void Fill(WindowId window, int dialogId, const Entry& entry) {
        ASSERT_NO_FATAL_FAILURE(Press(window, dialogId, entry.control));
        m_desktop->Keys(window, {"ctrl+a"});
        m_desktop->Type(window, entry.text);
    }

    // A form that refuses a wrong entry with a box over it, stays as typed, and takes the right
    // one: the login dialog and the build-script dialog.
    void RefusedThenAccepted(const std::string& caption, int dialogId, const std::vector<Entry>& wrong,
                             const std::vector<Entry>& right) {
        const WindowId form = WaitForWindow(caption);
        ASSERT_NE(form, 0u);
        Shot(form, "form");
        for (const Entry& entry : wrong) ASSERT_NO_FATAL_FAILURE(Fill(form, dialogId, entry));
        Shot(form, "filled");
        ASSERT_NO_FATAL_FAILURE(Press(form, dialogId, kOkButton));
        const WindowId refusal = WaitForWindow(kUpgrader);
        ASSERT_NE(refusal, 0u);
        ExpectOver(refusal, form);
        Shot(refusal, "refused");
        m_desktop->Keys(refusal, {"Return"});
        ASSERT_TRUE(WaitForWindowGone(refusal));
        EXPECT_TRUE(m_desktop->IsShown(form));
        for (const Entry& entry : right) ASSERT_NO_FATAL_FAILURE(Fill(form, dialogId, entry));
        ASSERT_NO_FATAL_FAILURE(Press(form, dialogId, kOkButton));
        ASSERT_TRUE(WaitForWindowGone(form)) << m_program->Output();
    }

    std::string DatabaseFile() const { return Server() + "/databases/quillex.db"; }
    std::string OutcomeLine() const {
        const std::string output = "\n" + m_program->Output();
        const std::size_t start = output.rfind("\nOutcome: ");
        return start == std::string::npos ? std::string()
                                          : output.substr(start + 1, output.find('\n', start + 1) - start - 1);
    }

    std::unique_ptr<Desktop> m_desktop;
    std::unique_ptr<GuiProgram> m_program;
    fs::path m_shots;
    int m_shotCount = 0;
};

enum class CancelAnswer { NotAsked, No, Yes };

struct UpgradeDialogCase {
    const char* name;    // the test's
    const char* folder;  // its screenshots'
    CancelAnswer answer;
    int exitCode;
    const char* version;  // the Version row after the run
    const char* log;      // UpgradeLog's rows after it
    const char* outcome;
};

const UpgradeDialogCase kUpgradeDialogCases[] = {
    {"UpgradePressed", "upgrade", CancelAnswer::NotAsked, 0, "24.0\t2400\n", "24.0\t2400\tNULL\n",
     "Outcome: upgraded (from build 2300 to 2400)"},
    // The question declined, the run goes on to its end.
    {"CancelAnsweredNo", "cancel-no", CancelAnswer::No, 0, "24.0\t2400\n", "24.0\t2400\tNULL\n",
     "Outcome: upgraded (from build 2300 to 2400)"},
    // Confirmed while the run waited for its set-up: it stops before its first statement.
    {"CancelAnsweredYes", "cancel-yes", CancelAnswer::Yes, 1, "23.0\t2300\n", "",
     "Outcome: stopped (before the first statement; nothing was changed)"},
};

void PrintTo(const UpgradeDialogCase& c, std::ostream* out) {
    *out << c.folder;
}

class DesktopUpgradeDialog : public DesktopRun, public ::testing::WithParamInterface<UpgradeDialogCase> {};

TEST_P(DesktopUpgradeDialog, TheRunEndsAsItsButtonsWereAnswered) {
    const UpgradeDialogCase& c = GetParam();
    Case(c.folder);
    ASSERT_NO_FATAL_FAILURE(Start(""));
    const WindowId dialog = WaitForWindow(kUpgrader);
    ASSERT_NE(dialog, 0u);
    Shot(dialog, "upgrade-dialog");
    if (c.answer == CancelAnswer::NotAsked) {
        ASSERT_NO_FATAL_FAILURE(Press(dialog, kUpgradeDialog, kUpgradeButton));
    } else {
        // The run is under way and stands at its first write until the hold ends.
        e2e::DatabaseWriteHold hold(DatabaseFile());
        ASSERT_NO_FATAL_FAILURE(Press(dialog, kUpgradeDialog, kUpgradeButton));
        ASSERT_NO_FATAL_FAILURE(Press(dialog, kUpgradeDialog, kCancelButton));
        const WindowId question = WaitForWindow(kUpgrader, {dialog});
        ASSERT_NE(question, 0u);
        ExpectOver(question, dialog);
        Shot(question, "cancel-question");
        // The buttons' letters, as a person at the keyboard answers.
        m_desktop->Keys(question, {c.answer == CancelAnswer::Yes ? "y" : "n"});
        ASSERT_TRUE(WaitForWindowGone(question));
        // Either way the dialog stays while the run is under way.
        EXPECT_TRUE(m_desktop->IsShown(dialog));
        EXPECT_TRUE(m_program->Running());
        Shot(dialog, c.answer == CancelAnswer::Yes ? "cancel-confirmed" : "cancel-declined");
    }  // the run goes on from here
    if (c.answer == CancelAnswer::Yes) {
        ASSERT_TRUE(WaitForWindowGone(dialog));
        const WindowId stopped = WaitForWindow(kUpgrader, {dialog});
        ASSERT_NE(stopped, 0u);
        Shot(stopped, "stopped");
        m_desktop->Keys(stopped, {"Return"});
    }
    EXPECT_EQ(m_program->WaitForExit(), c.exitCode) << m_program->Output();
    EXPECT_EQ(OutcomeLine(), c.outcome) << m_program->Output();
    EXPECT_EQ(Query(kVersionQuery), std::string("Version\tnBuild\n") + c.version);
    EXPECT_EQ(Query(kLogQuery), kLogHeader + std::string(c.log));
}

INSTANTIATE_TEST_SUITE_P(Answers, DesktopUpgradeDialog, ::testing::ValuesIn(kUpgradeDialogCases),
                         [](const ::testing::TestParamInfo<UpgradeDialogCase>& info) { return info.param.name; });

TEST_F(DesktopRun, TheLoginDialogRefusesAWrongPasswordAndTheRightOneUpgrades) {
    Case("login");
    // No configured login, and the account running the program is no administrator.
    const fs::path sources = ConfigFolder() / "Orvane" / "DataSources.xml";
    std::ifstream in(sources);
    std::string kept, line;
    while (std::getline(in, line))
        if (line.find("<AdminUser") == std::string::npos) kept += line + "\n";
    in.close();
    e2e::WriteFile(sources, kept);
    ASSERT_EQ(Tool("revoke-sysadmin " + Quote(Server()) + " \"$(id -un)\"").exitCode, 0);

    ASSERT_NO_FATAL_FAILURE(Start(""));
    ASSERT_NO_FATAL_FAILURE(RefusedThenAccepted(kLogin, kLoginDialog,
                                                {{kUserNameEdit, "QuillexAdmin"}, {kPasswordEdit, "not-the-password"}},
                                                {{kPasswordEdit, e2e::kPassword}}));
    const WindowId dialog = WaitForWindow(kUpgrader);
    ASSERT_NE(dialog, 0u);
    Shot(dialog, "upgrade-dialog");
    ASSERT_NO_FATAL_FAILURE(Press(dialog, kUpgradeDialog, kUpgradeButton));
    EXPECT_EQ(m_program->WaitForExit(), 0) << m_program->Output();
    EXPECT_EQ(OutcomeLine(), "Outcome: upgraded (from build 2300 to 2400)") << m_program->Output();
    EXPECT_EQ(m_program->Output().find("not-the-password"), std::string::npos);
    EXPECT_EQ(m_program->Output().find(e2e::kPassword), std::string::npos);
    ASSERT_EQ(Tool("grant-sysadmin " + Quote(Server()) + " \"$(id -un)\"").exitCode, 0);
    EXPECT_EQ(Query(kVersionQuery), "Version\tnBuild\n24.0\t2400\n");
    EXPECT_EQ(Query(kLogQuery), std::string(kLogHeader) + "24.0\t2400\tNULL\n");
}

TEST_F(DesktopRun, TheBuildScriptDialogRefusesAWrongPasswordAndTheRightOneWritesTheScript) {
    Case("build-script");
    // The administrator's own step: the tool prints the line for the deployment's settings.
    const e2e::Outcome hash = e2e::RunCommand(std::string("echo ") + kGenerationPassword + " | " +
                                              Quote(DBU_UPGRADER_CONFIG) + " hash-generation-password 2>/dev/null");
    ASSERT_EQ(hash.exitCode, 0) << hash.output;
    e2e::WriteFile(m_root / "etc" / "Orvane" / "DatabaseUpgrader.conf", "[General]\n" + hash.output,
                   fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    const fs::path script = m_root / "out" / "upgrade.sql";
    fs::create_directories(script.parent_path());

    ASSERT_NO_FATAL_FAILURE(Start("/GenerateScript /ScriptFile:" + Quote(script.string())));
    ASSERT_NO_FATAL_FAILURE(RefusedThenAccepted(kBuildScript, kBuildScriptDialog,
                                                {{kPasswordEdit, "not-it"}, {kBuildEdit, "2300"}},
                                                {{kPasswordEdit, kGenerationPassword}}));
    const WindowId written = WaitForWindow(kUpgrader);
    ASSERT_NE(written, 0u);
    Shot(written, "script-written");
    m_desktop->Keys(written, {"Return"});
    EXPECT_EQ(m_program->WaitForExit(), 0) << m_program->Output();
    EXPECT_EQ(OutcomeLine().rfind("Outcome: script-generated", 0), 0u) << m_program->Output();
    EXPECT_EQ(m_program->Output().find(kGenerationPassword), std::string::npos);

    struct stat st {};
    ASSERT_EQ(::stat(script.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream file(script, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(
        text.rfind("-- Script to updgrade Korbex From Build Number 2300 to 2400\r\n\r\nUSE [Ruriduzi]\r\nGO\r\n", 0),
        0u)
        << text.substr(0, 200);
    EXPECT_NE(text.find("update Version set Version = '24.0', nBuild=2400\r\nGO\r\n"), std::string::npos);
    EXPECT_EQ(Query(kVersionQuery), "Version\tnBuild\n23.0\t2300\n");
}

TEST_F(DesktopRun, AFailedStatementOfEightThousandCharactersFitsTheScreenAndItsOkIsPressed) {
    Case("long-failure");
    std::string statement = "UPDATE [Missing] SET ";
    for (int column = 1; statement.size() < 8000; ++column)
        statement += "[strColumn" + std::to_string(column) + "] = N'value " + std::to_string(column) + "', ";
    statement += "[strLast] = N'end'";
    WriteManifest(
        "<DatabaseUpgrades><DatabaseVersion Version=\"24.0\"><DatabaseBuild Build=\"2300\"/>"
        "<DatabaseBuild Build=\"2310\"><SQL>" +
        statement + "</SQL></DatabaseBuild></DatabaseVersion></DatabaseUpgrades>");

    ASSERT_NO_FATAL_FAILURE(Start(""));
    const WindowId dialog = WaitForWindow(kUpgrader);
    ASSERT_NE(dialog, 0u);
    ASSERT_NO_FATAL_FAILURE(Press(dialog, kUpgradeDialog, kUpgradeButton));
    const WindowId failure = WaitForWindow(kUpgrader, {dialog});
    ASSERT_NE(failure, 0u);
    ExpectOver(failure, dialog);
    Shot(failure, "failure");
    // Its button, found on the screen as a person finds it.
    const std::optional<DrawnRow> buttons = LowestDrawnRow(m_desktop->Picture(failure));
    ASSERT_TRUE(buttons) << "nothing is drawn at the bottom of the box";
    ASSERT_EQ(buttons->pieces.size(), 1u) << "the box should show its OK button alone at its bottom";
    // The text scrolls to its end above the button.
    const WindowBox box = m_desktop->Box(failure);
    m_desktop->Scroll(failure, box.width / 2, buttons->top / 2, 60);
    Shot(failure, "failure-scrolled-to-its-end");
    m_desktop->Click(failure, buttons->pieces.front().CentreX(), buttons->CentreY());
    ASSERT_TRUE(WaitForWindowGone(failure));

    EXPECT_EQ(m_program->WaitForExit(), 1) << m_program->Output();
    EXPECT_EQ(OutcomeLine().rfind("Outcome: failed (at statement 1 of ", 0), 0u) << m_program->Output();
    EXPECT_EQ(Query(kVersionQuery), "Version\tnBuild\n23.0\t2300\n");
    EXPECT_EQ(Query(kLogQuery), std::string(kLogHeader) + "24.0\t2400\tInvalid object name 'Missing'.\n");
    EXPECT_EQ(Query("SELECT [strSQLStatement] FROM [UpgradeLog]"), "strSQLStatement\n" + statement + "\n");
}

}  // namespace
