#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/AboutDlg.h"
#include "platform/afx/MessageBox.h"
#include "platform/ui/DialogCore.h"
#include "platform/ui/InterruptSignals.h"
#include "platform/ui/CWinThread.h"
#include "platform/ui/MessageBoxHook.h"
#include "platform/ui/PrintableText.h"
#include "platform/ui/console/ConsoleDialogText.h"
#include "platform/ui/console/ConsoleFrontEnd.h"
#include "tests/ui/ConsoleTerminalEmulator.h"
#include "tests/ui/UiTestDialogs.h"

namespace {

using dbu::ui::ConsoleFrontEnd;
using dbu::ui::ConsoleStreams;
using dbu::ui::FrontEndScope;

std::string ReadFile(int fd) {
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

void SaveArtifact(const std::string& name, const std::string& text) {
    const char* folder = std::getenv("DBU_TEST_ARTIFACTS");
    if (folder == nullptr) return;
    std::ofstream(std::string(folder) + "/" + name) << text;
}

// No terminal: input from a pipe nobody writes to, output to a file.
class ConsoleWithoutTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe(m_input), 0);
        char path[] = "/tmp/dbu-console-XXXXXX";
        m_output = mkstemp(path);
        ASSERT_GE(m_output, 0);
        unlink(path);
        m_frontEnd = std::make_unique<ConsoleFrontEnd>(ConsoleStreams{m_input[0], m_output});
        m_scope = std::make_unique<FrontEndScope>(*m_frontEnd);
        AfxSetAppName("Database Upgrader");
        dbu::ui::ClearMessageBoxAnswers();
    }
    void TearDown() override {
        m_scope.reset();
        m_frontEnd.reset();
        close(m_input[0]);
        close(m_input[1]);
        close(m_output);
    }
    std::string Output() { return ReadFile(m_output); }

    int m_input[2] = {-1, -1};
    int m_output = -1;
    std::unique_ptr<ConsoleFrontEnd> m_frontEnd;
    std::unique_ptr<FrontEndScope> m_scope;
};

TEST_F(ConsoleWithoutTerminal, ADialogPrintsItsTextsOnceAndReceivesCancel) {
    PasswordDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    std::string out = Output();
    EXPECT_NE(out.find("== Generate Build Script ==\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Password: []\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Build to upgrade from: []\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[ ] Script For Hosting\n"), std::string::npos) << out;
    EXPECT_NE(out.find("<OK>  [Cancel]\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Generate Build Script"), out.rfind("Generate Build Script"));
}

TEST_F(ConsoleWithoutTerminal, MessageBoxesPrintAndTakeTheirDefaultButton) {
    struct Case {
        UINT type;
        int answer;
    };
    const Case cases[] = {{MB_OK, IDOK},
                          {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO},
                          {MB_YESNO, IDYES},
                          {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL}};
    for (const Case& c : cases)
        EXPECT_EQ(AfxMessageBox("Are you sure you wish to cancel the database upgrading?", c.type), c.answer) << c.type;
    std::string out = Output();
    EXPECT_NE(out.find("Database Upgrader: Are you sure you wish to cancel the database upgrading?\n"),
              std::string::npos)
        << out;
}

TEST_F(ConsoleWithoutTerminal, WorkerMessagesAreCarriedOutUntilTheDialogEnds) {
    WorkerDialog dialog;  // ignores Cancel while its worker runs
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_nCancels, 1);
    EXPECT_EQ(dialog.m_seen.size(), static_cast<std::size_t>(WorkerDialog::kSteps));
    EXPECT_TRUE(std::is_sorted(dialog.m_seen.begin(), dialog.m_seen.end()));
    for (std::thread::id id : dialog.m_threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(dialog.m_nAnswer, IDNO);  // the question's default button
    EXPECT_EQ(dialog.m_strFinalAdvice, "Step 10");
    std::string out = Output();
    std::size_t at = 0;
    for (int tenth = 1; tenth <= 10; ++tenth) {
        std::string line = "Progress: " + std::to_string(tenth * 10) + "%\n";
        std::size_t found = out.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << out;
        EXPECT_EQ(out.find(line, found + 1), std::string::npos) << "printed twice: " << line;
        at = found == std::string::npos ? at : found;
    }
    EXPECT_NE(out.find("Step 10\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Database Upgrader: Carry on?\n"), std::string::npos) << out;
}

TEST_F(ConsoleWithoutTerminal, TemplatesAsTextAreSavedAndTheAboutBoxShowsTheAmpersand) {
    AboutDlg about;
    about.DoModal();
    std::string out = Output();
    EXPECT_NE(out.find("Database Upgrader Version 24.0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Software & Services"), std::string::npos) << out;
    SaveArtifact("console-dialog-100.txt", out);
    for (int id : {102, 147, 148}) {
        ASSERT_EQ(ftruncate(m_output, 0), 0);
        lseek(m_output, 0, SEEK_SET);
        CDialog dialog(static_cast<UINT>(id));
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        SaveArtifact("console-dialog-" + std::to_string(id) + ".txt", Output());
    }
}

TEST_F(ConsoleWithoutTerminal, ACancelGivenForNobodyIsKnownAsSuchAndWorkThatRunsToItsEndIsNot) {
    class Watching : public CDialog {
    public:
        explicit Watching(bool work) : CDialog(102), m_bWork(work) {
            MapMessage(WM_APP, [this](WPARAM, LPARAM) {
                EndDialog(IDOK);
                return LRESULT{0};
            });
        }
        bool m_bWork;
        bool m_bNobodyInOnCancel = false;

    protected:
        BOOL OnInitDialog() override {
            CDialog::OnInitDialog();
            if (m_bWork) {
                SetWorkUnderWay(TRUE);
                PostMessage(WM_APP);
            }
            return TRUE;
        }
        void OnCancel() override {
            m_bNobodyInOnCancel = WasAnsweredByNobody();
            CDialog::OnCancel();
        }
    };
    Watching cancelled(false);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_TRUE(cancelled.WasAnsweredByNobody());
    EXPECT_TRUE(cancelled.m_bNobodyInOnCancel);  // the handler can tell already
    Watching working(true);
    EXPECT_EQ(working.DoModal(), IDOK);
    EXPECT_FALSE(working.WasAnsweredByNobody());
}

TEST_F(ConsoleWithoutTerminal, ControlCharactersInTextsReachTheOutputEscaped) {
    class Hostile : public CDialog {
    public:
        Hostile() : CDialog(102) {}

    protected:
        BOOL OnInitDialog() override {
            CDialog::OnInitDialog();
            SetWindowText("Upgrade \x1b]0;owned\x07");
            SetDlgItemText(1002,
                           "Back up\r\nfirst\xc2\x9b"
                           "2J");
            return TRUE;
        }
        void OnCancel() override {
            SetDlgItemText(1004, "Cancelled\x1b[1A\x7f");  // once shown: printed as it changes
            EndDialog(IDCANCEL);
        }
    };
    AfxSetAppName("Database\x1b[31m Upgrader");
    EXPECT_EQ(AfxMessageBox("Unknown key '\x1b[2J\xff' ignored.\r\nGo on?", MB_OK), IDOK);
    Hostile dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    std::string out = Output();
    for (const char* shown :
         {"Database\\x1B[31m Upgrader: Unknown key '\\x1B[2J\\xFF' ignored.\nGo on?\n",
          "== Upgrade \\x1B]0;owned\\x07 ==\n", "Back up\nfirst\\u009B2J\n", "Cancelled\\x1B[1A\\x7F\n"})
        EXPECT_NE(out.find(shown), std::string::npos) << shown << "\n" << out;
    EXPECT_EQ(out, dbu::ui::PrintableText(out));  // no raw control byte at all
}

// A scripted user at a pseudo-terminal: answers each question once the front end asks it.
class ScriptedTerminal {
public:
    ScriptedTerminal() {
        if (openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0) m_master = m_slave = -1;
    }
    ~ScriptedTerminal() {
        if (m_user.joinable()) m_user.join();
        if (m_master >= 0) close(m_master);
        if (m_slave >= 0) close(m_slave);
    }
    bool IsOpen() const { return m_master >= 0; }
    int Slave() const { return m_slave; }

    // Each step: wait until the front end asks a new question whose prompt holds
    // `expect` and the screen shows it, then type. The texts on screen before a question
    // can hold its prompt ("Password: []"), so the screen alone does not say it was asked.
    // "<SIGINT>" is Ctrl-C, sent to the process; "<SHOWN>" waits for a text that only the
    // program's own progress prints and types what follows it, if anything; "<COLUMNS=n>"
    // resizes the terminal to n columns, as a user's window does.
    void Play(const ConsoleFrontEnd& frontEnd, std::vector<std::pair<std::string, std::string>> steps) {
        m_user = std::thread([this, &frontEnd, steps = std::move(steps)] {
            unsigned answered = 0;
            for (const auto& step : steps) {
                // Plain references, not a structured binding: the lambda below captures them.
                const std::string& expect = step.first;
                const std::string& type = step.second;
                const bool shownStep = type.rfind("<SHOWN>", 0) == 0;
                auto asked = [&] {
                    if (shownStep) {
                        std::size_t shown = Screen().find(expect, m_nSeen);
                        if (shown == std::string::npos) return false;
                        m_nSeen = shown + expect.size();
                        return true;
                    }
                    ConsoleFrontEnd::Question question = frontEnd.WaitingQuestion();
                    if (question.serial <= answered || question.prompt.find(expect) == std::string::npos) return false;
                    std::string screen = Screen();
                    std::size_t shown = screen.rfind(expect);
                    if (shown == std::string::npos || shown < m_nSeen) return false;
                    m_nSeen = shown + expect.size();
                    answered = question.serial;
                    return true;
                };
                while (!asked()) {
                    if (!ReadSome()) {
                        m_failed = "the front end never asked \"" + expect + "\"";
                        char eof = 4;  // ends the input, so that the dialog ends too
                        [[maybe_unused]] ssize_t n = write(m_master, &eof, 1);
                        return;
                    }
                }
                if (shownStep) {
                    std::string rest = type.substr(std::strlen("<SHOWN>"));
                    [[maybe_unused]] ssize_t n = write(m_master, rest.data(), rest.size());
                } else if (type.rfind("<COLUMNS=", 0) == 0) {
                    SetColumns(std::stoi(type.substr(std::strlen("<COLUMNS="))));
                    kill(getpid(), SIGWINCH);  // the terminal is no controlling one: its signal is sent here
                } else if (type == "<SIGINT>") {
                    kill(getpid(), SIGINT);
                } else if (type == "<EOF>") {
                    char eof = 4;  // Ctrl-D
                    [[maybe_unused]] ssize_t n = write(m_master, &eof, 1);
                } else {
                    [[maybe_unused]] ssize_t n = write(m_master, type.data(), type.size());
                }
            }
        });
    }
    void Finish() {
        if (m_user.joinable()) m_user.join();
        while (ReadSome(50)) {
        }
    }
    std::string Screen() {
        std::lock_guard lock(m_mutex);
        return m_screen;
    }
    std::string Failure() const { return m_failed; }
    void SetColumns(int columns) {
        winsize size{};
        size.ws_row = 40;
        size.ws_col = static_cast<unsigned short>(columns);
        ioctl(m_master, TIOCSWINSZ, &size);
    }

private:
    bool ReadSome(int timeoutMs = 20000) {
        pollfd fd = {m_master, POLLIN, 0};
        if (poll(&fd, 1, timeoutMs) <= 0) return false;
        char buffer[4096];
        ssize_t n = read(m_master, buffer, sizeof buffer);
        if (n <= 0) return false;
        std::lock_guard lock(m_mutex);
        m_screen.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int m_master = -1;
    int m_slave = -1;
    std::thread m_user;
    std::mutex m_mutex;
    std::string m_screen;
    std::size_t m_nSeen = 0;
    std::string m_failed;
};

class ConsoleOnTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_terminal.IsOpen());
        m_frontEnd = std::make_unique<ConsoleFrontEnd>(ConsoleStreams{m_terminal.Slave(), m_terminal.Slave()});
        m_scope = std::make_unique<FrontEndScope>(*m_frontEnd);
        AfxSetAppName("Database Upgrader");
        dbu::ui::ClearMessageBoxAnswers();
    }
    void TearDown() override {
        m_scope.reset();
        m_frontEnd.reset();
    }
    ScriptedTerminal m_terminal;
    std::unique_ptr<ConsoleFrontEnd> m_frontEnd;
    std::unique_ptr<FrontEndScope> m_scope;
};

TEST_F(ConsoleOnTerminal, AUserCorrectsAFailedInputAndTheHiddenPasswordIsNeverEchoed) {
    m_terminal.Play(*m_frontEnd, {
                                     {"Password: ", "hunter2\n"},
                                     {"Build to upgrade from: ", "2300\n"},
                                     {"Script For Hosting? [y/n] (Enter = n): ", "y\n"},
                                     {"(Enter = OK): ", "\n"},
                                     {"Press Enter to continue. ", "\n"},
                                     {"Password [unchanged]: ", "secret\n"},
                                     {"Build to upgrade from [2300]: ", "\n"},
                                     {"Script For Hosting? [y/n] (Enter = y): ", "\n"},
                                     {"(Enter = OK): ", "1\n"},
                                 });
    PasswordDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    m_terminal.Finish();
    EXPECT_EQ(m_terminal.Failure(), "");
    std::string screen = m_terminal.Screen();
    EXPECT_NE(screen.find("Database Upgrader: Incorrect Password!"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("hunter2"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("secret"), std::string::npos) << screen;
    EXPECT_NE(screen.find("2300"), std::string::npos);  // an ordinary edit echoes
    EXPECT_EQ(dialog.m_nBuild, 2300);
    EXPECT_EQ(dialog.m_bHosting, 1);
}

TEST_F(ConsoleOnTerminal, QuestionsTakeTypedAnswersAndEnterGivesTheDefault) {
    m_terminal.Play(*m_frontEnd, {{"(Enter = No): ", "y\n"},
                                  {"(Enter = No): ", "\n"},
                                  {"(Enter = Yes): ", "maybe\n"},
                                  {"(Enter = Yes): ", "n\n"}});
    EXPECT_EQ(AfxMessageBox("Cancel?", MB_YESNO | MB_DEFBUTTON2), IDYES);
    EXPECT_EQ(AfxMessageBox("Cancel?", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(AfxMessageBox("Cancel?", MB_YESNO), IDNO);
    m_terminal.Finish();
    EXPECT_EQ(m_terminal.Failure(), "");
    EXPECT_NE(m_terminal.Screen().find("Please answer with one of the letters shown."), std::string::npos);
}

TEST_F(ConsoleOnTerminal, AWorkersQuestionWhileTheDialogAsksIsAnsweredAndTheDialogAsksAgain) {
    class Asking : public CDialog {
    public:
        Asking() : CDialog(102) {}
        std::atomic<int> m_nAnswer{0};

    protected:
        BOOL OnInitDialog() override {
            CDialog::OnInitDialog();
            AfxBeginThread(&Asking::Work, this);
            return FALSE;
        }

    private:
        static UINT Work(void* param) {
            static_cast<Asking*>(param)->m_nAnswer = AfxMessageBox("Carry on?", MB_YESNO | MB_DEFBUTTON2);
            return 0;
        }
    };
    m_terminal.Play(*m_frontEnd, {{"(Enter = No): ", "y\n"}, {"2) Cancel", "2\n"}});
    Asking dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    m_terminal.Finish();
    EXPECT_EQ(m_terminal.Failure(), "");
    EXPECT_EQ(dialog.m_nAnswer, IDYES);
}

TEST_F(ConsoleOnTerminal, TheRunsEndClosesTheOpenQuestionAndTheDialog) {
    struct Case {
        const char* name;
        const char* cancel;  // what the user does at the dialog's buttons
        bool nested;
    };
    const Case cases[] = {
        {"Cancel typed", "2\n", false},
        {"Ctrl-C while the buttons wait", "<SIGINT>", false},
        {"a second box inside the question", "2\n", true},
    };
    constexpr const char* kClosed = "(The question is closed: it no longer applies.)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t from = m_terminal.Screen().size();
        std::vector<std::pair<std::string, std::string>> steps = {{"2) Cancel", c.cancel}, {kClosed, "<SHOWN>"}};
        if (c.nested) steps.push_back({kClosed, "<SHOWN>"});
        m_terminal.Play(*m_frontEnd, steps);
        QuestionDialog dialog;
        dialog.m_bNested = c.nested;
        dialog.m_bCtrlCAsks = true;
        EXPECT_EQ(dialog.DoModal(), IDOK);
        m_terminal.Finish();
        EXPECT_EQ(m_terminal.Failure(), "");
        EXPECT_EQ(dialog.m_nAnswerAtDone, 0);  // the dialog ended while the question waited
        EXPECT_EQ(dialog.m_nAnswer, IDNO);     // and the question gave its default button
        EXPECT_EQ(dialog.m_nPosAtDone, 60);    // the worker's message was carried out meanwhile
        EXPECT_EQ(dialog.m_nInnerAnswer, c.nested ? IDOK : 0);
        const std::string screen = m_terminal.Screen().substr(from);
        EXPECT_NE(screen.find(std::string("Database Upgrader: ") + QuestionDialog::kQuestion), std::string::npos)
            << screen;
        // Nothing is asked again once the question has closed, and the terminal is as it was.
        const std::size_t closed = screen.rfind(kClosed);
        ASSERT_NE(closed, std::string::npos) << screen;
        const std::string after = screen.substr(closed + std::strlen(kClosed));
        for (const char* prompt : {"Yes or No?", "2) Cancel", "Press Enter"})
            EXPECT_EQ(after.find(prompt), std::string::npos) << prompt << "\n" << screen;
        termios state{};
        ASSERT_EQ(tcgetattr(m_terminal.Slave(), &state), 0);
        EXPECT_NE(state.c_lflag & ECHO, 0u);
        EXPECT_NE(state.c_lflag & ICANON, 0u);
    }
}

TEST_F(ConsoleOnTerminal, ButtonsDisabledWhileTheButtonsWaitAreNoLongerOffered) {
    // Ctrl-C stands for the program's own progress: a task that disables Upgrade.
    class Disabling : public CDialog {
    public:
        Disabling() : CDialog(102) {}

    protected:
        BOOL OnInitDialog() override {
            CDialog::OnInitDialog();
            m_pSignals =
                std::make_unique<dbu::ui::InterruptSignals>([this] { GetDlgItem(1001)->EnableWindow(FALSE); }, nullptr);
            return TRUE;
        }

    private:
        std::unique_ptr<dbu::ui::InterruptSignals> m_pSignals;
    };
    m_terminal.Play(*m_frontEnd, {{"1) Upgrade  2) Cancel", "<SIGINT>"}, {"1) Cancel  (Enter = Cancel)", "\n"}});
    Disabling dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    m_terminal.Finish();
    EXPECT_EQ(m_terminal.Failure(), "");
}

TEST_F(ConsoleOnTerminal, APersonsCancelAndTheirEndOfInputAreAnsweredBySomebody) {
    CDialog dialog(102);
    {
        // First shown where nobody can be asked.
        int input[2];
        ASSERT_EQ(pipe(input), 0);
        int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
        ConsoleFrontEnd unattended(ConsoleStreams{input[0], sink});
        FrontEndScope scope(unattended);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_TRUE(dialog.WasAnsweredByNobody());
        for (int fd : {input[0], input[1], sink}) close(fd);
    }
    m_terminal.Play(*m_frontEnd, {{"2) Cancel", "2\n"}, {"Password: ", "<EOF>"}});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(dialog.WasAnsweredByNobody());
    PasswordDialog ended;
    EXPECT_EQ(ended.DoModal(), IDCANCEL);
    EXPECT_FALSE(ended.WasAnsweredByNobody());  // the person ended the input
    m_terminal.Finish();
    EXPECT_EQ(m_terminal.Failure(), "");
    // With the input gone nobody is there to ask.
    PasswordDialog later;
    EXPECT_EQ(later.DoModal(), IDCANCEL);
    EXPECT_TRUE(later.WasAnsweredByNobody());
}

TEST_F(ConsoleOnTerminal, PromptsShowControlCharactersEscaped) {
    class Prefilled : public PasswordDialog {
    protected:
        BOOL OnInitDialog() override {
            PasswordDialog::OnInitDialog();
            SetDlgItemText(1004, "23\x1b[2J");
            return FALSE;
        }
    };
    m_terminal.Play(*m_frontEnd, {{"Password: ", "secret\n"}, {"Build to upgrade from [23\\x1B[2J]: ", "<EOF>"}});
    Prefilled dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    m_terminal.Finish();
    EXPECT_EQ(m_terminal.Failure(), "");
    EXPECT_EQ(m_terminal.Screen().find("\x1b[2J"), std::string::npos);
}

TEST_F(ConsoleOnTerminal, EndOfInputAnswersCancel) {
    m_terminal.Play(*m_frontEnd, {{"Password: ", "<EOF>"}});
    PasswordDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    m_terminal.Finish();
    EXPECT_NE(m_terminal.Screen().find("(End of input: the dialog answers Cancel.)"), std::string::npos);
    // Nothing more is asked once the input has ended.
    EXPECT_EQ(AfxMessageBox("Sure?", MB_YESNO | MB_DEFBUTTON2), IDNO);
}

// Standard error redirected to a file: the questions, and what they ask about, on the
// terminal; every text in the file, and no prompt there.
TEST(ConsoleWithQuestionsOnTheTerminal, TextsStayInTheFileAndTheQuestionsGoToTheTerminal) {
    ScriptedTerminal terminal;
    ASSERT_TRUE(terminal.IsOpen());
    char path[] = "/tmp/dbu-console-XXXXXX";
    int file = mkstemp(path);
    ASSERT_GE(file, 0);
    unlink(path);
    {
        ConsoleFrontEnd frontEnd(ConsoleStreams{terminal.Slave(), file, terminal.Slave()});
        FrontEndScope scope(frontEnd);
        AfxSetAppName("Database Upgrader");
        dbu::ui::ClearMessageBoxAnswers();
        terminal.Play(frontEnd, {
                                    {"(Enter = No): ", "y\n"},
                                    {"Password: ", "secret\n"},
                                    {"Build to upgrade from: ", "2300\n"},
                                    {"Script For Hosting? ", "\n"},
                                    {"(Enter = OK): ", "\n"},
                                });
        EXPECT_EQ(AfxMessageBox("Cancel?", MB_YESNO | MB_DEFBUTTON2), IDYES);
        PasswordDialog dialog;
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_nBuild, 2300);
        terminal.Finish();
    }
    EXPECT_EQ(terminal.Failure(), "");
    std::string screen = terminal.Screen();
    std::string written = ReadFile(file);
    close(file);
    for (const char* text :
         {"Database Upgrader: Cancel?", "== Generate Build Script ==", "Password: []", "<OK>  [Cancel]"}) {
        EXPECT_NE(written.find(text), std::string::npos) << text << "\n" << written;
        EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
    }
    for (const char* prompt : {"Yes or No?", "Script For Hosting? [y/n]", "(Enter = OK)"})
        EXPECT_EQ(written.find(prompt), std::string::npos) << prompt;
    EXPECT_NE(screen.find("(Enter = OK): "), std::string::npos) << screen;
    EXPECT_EQ(screen.find("secret"), std::string::npos) << screen;
}

TEST_F(ConsoleOnTerminal, ButtonsAreChosenByNumberOrMnemonicAndSystemMenuEntriesAreOffered) {
    class Upgrade : public CDialog {
    public:
        Upgrade() : CDialog(102) {
            MapCommand(1001, [this] { EndDialog(1001); });
        }
        std::vector<UINT> m_commands;

    protected:
        BOOL OnInitDialog() override {
            CDialog::OnInitDialog();
            GetSystemMenu(FALSE)->AppendMenu(MF_SEPARATOR);
            GetSystemMenu(FALSE)->AppendMenu(MF_STRING, 16, "&About Database Upgrader");
            return TRUE;
        }
        void OnSysCommand(UINT nID, LPARAM lParam) override {
            m_commands.push_back(nID);
            CDialog::OnSysCommand(nID, lParam);
        }
    };
    m_terminal.Play(*m_frontEnd, {{"3) About Database Upgrader", "a\n"}, {"3) About Database Upgrader", "u\n"}});
    Upgrade dialog;
    EXPECT_EQ(dialog.DoModal(), 1001);
    m_terminal.Finish();
    EXPECT_EQ(m_terminal.Failure(), "");
    EXPECT_EQ(dialog.m_commands, (std::vector<UINT>{16u}));
    EXPECT_NE(m_terminal.Screen().find("1) Upgrade  2) Cancel"), std::string::npos) << m_terminal.Screen();
}

// The rows a terminal shows of what was written: split at line ends, carriage returns and
// cursor movements, each row without its escape sequences.
std::vector<std::string> DrawnRows(const std::string& written) {
    std::vector<std::string> rows(1);
    for (std::size_t i = 0; i < written.size(); ++i) {
        char c = written[i];
        if (c == '\033' && i + 1 < written.size() && written[i + 1] == '[') {
            std::size_t end = written.find_first_of("ABCDHJKm", i + 2);
            i = end == std::string::npos ? written.size() : end;
            rows.emplace_back();
        } else if (c == '\n' || c == '\r') {
            rows.emplace_back();
        } else {
            rows.back() += c;
        }
    }
    return rows;
}

TEST(ConsoleTextWidth, TextsBreakAtBlanksToTheColumnsAndPromptsBetweenTheirChoices) {
    struct Case {
        const char* text;
        int columns;
        const char* wrapped;
    };
    const Case cases[] = {
        {"Important: Please ensure you have backed up your database before upgrading.", 40,
         "Important: Please ensure you have backed\nup your database before upgrading."},
        {"Important: Please ensure you have backed up your database before upgrading.", 80,
         "Important: Please ensure you have backed up your database before upgrading."},
        {"1) Upgrade  2) Cancel  3) About Database Upgrader  (Enter = Cancel): ", 39,
         "1) Upgrade  2) Cancel\n3) About Database Upgrader\n(Enter = Cancel): "},
        {"1) Cancel  2) About Database Upgrader  (Enter = Cancel): ", 79,
         "1) Cancel  2) About Database Upgrader  (Enter = Cancel): "},
        {"Failed SQL: UPDATE [strAVeryLongColumnNameIndeed]", 20,
         "Failed SQL: UPDATE\n[strAVeryLongColumnN\nameIndeed]"},
        {"Database Upgrader: Die Größe der Datei ist zu groß", 20,
         "Database Upgrader:\nDie Größe der Datei\nist zu groß"},
        {"two lines\nboth short\n", 12, "two lines\nboth short\n"},
        {"  an indented line that is long", 15, "  an indented\nline that is\nlong"},
        {"a width nobody knows leaves the text as it is", 0, "a width nobody knows leaves the text as it is"},
    };
    for (const Case& c : cases) {
        std::string wrapped = dbu::ui::WrapToColumns(c.text, c.columns);
        EXPECT_EQ(wrapped, c.wrapped) << c.columns << ": " << c.text;
        if (c.columns > 0) {
            EXPECT_LE(dbu::ui::TextColumns(wrapped), c.columns) << wrapped;
        }
    }
}

TEST_F(ConsoleOnTerminal, ProgressAndPromptFitOneRowOfTheTerminalAndTextsWrapToIt) {
    for (int columns : {40, 80, 120}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        m_terminal.SetColumns(columns);
        const std::size_t from = m_terminal.Screen().size();
        m_terminal.Play(*m_frontEnd, {{"(Enter = No): ", "y\n"}});
        WorkerDialog dialog;
        EXPECT_EQ(dialog.DoModal(), IDOK);
        m_terminal.Finish();
        EXPECT_EQ(m_terminal.Failure(), "");
        const std::string screen = m_terminal.Screen().substr(from);
        EXPECT_NE(screen.find("100%"), std::string::npos) << screen;
        // No row longer than the terminal: none breaks, so each redraw stays on its row.
        for (const std::string& row : DrawnRows(screen)) EXPECT_LE(dbu::ui::TextColumns(row), columns) << row;
    }
}

TEST_F(ConsoleOnTerminal, AResizedTerminalGetsTheOpenPromptRedrawnToItsNewWidth) {
    m_terminal.SetColumns(120);
    m_terminal.Play(*m_frontEnd, {{"1) Upgrade  2) Cancel  (Enter = Upgrade): ", "<COLUMNS=20>"},
                                  {"1) Upgrade\r\n2) Cancel\r\n(Enter = Upgrade): ", "<SHOWN>2\n"}});
    CDialog dialog(102);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    m_terminal.Finish();
    EXPECT_EQ(m_terminal.Failure(), "");
}

// On template 102: the progress at 40% shares the row of the choice, as while an upgrade
// runs; Cancel ends the dialog with a last line of its own.
class ProgressBesideTheChoice : public CDialog {
public:
    static constexpr const char* kEnded = "The dialog has ended.";
    ProgressBesideTheChoice() : CDialog(102) {
        MapMessage(WM_APP, [this](WPARAM, LPARAM) {
            m_ctlProgress.SetPos(40);
            return LRESULT{0};
        });
    }

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        CDataExchange exchange(this, FALSE);
        DDX_Control(&exchange, 1000, m_ctlProgress);
        PostMessage(WM_APP);
        return TRUE;
    }
    void OnCancel() override {
        SetDlgItemText(1004, kEnded);
        CDialog::OnCancel();
    }

private:
    CProgressCtrl m_ctlProgress;
};

std::size_t CountIn(const std::vector<std::string>& rows, const std::string& text) {
    std::size_t count = 0;
    for (const std::string& row : rows)
        for (std::size_t at = row.find(text); at != std::string::npos; at = row.find(text, at + 1)) ++count;
    return count;
}

// The terminal emulator re-wraps the open row when it narrows: the redraw clears every row the
// old one came to take, and no more. The screens are kept in the test output folder.
TEST(ConsoleInATerminalEmulator, AResizeLeavesNoRowOfTheOldProgressAndPromptAndClearsNothingElse) {
    if (TmuxPane::FindTmux().empty()) GTEST_SKIP() << "tmux is missing: scripts/install-deps.sh installs it.";
    AfxSetAppName("Database Upgrader");
    const struct { int from, to; } cases[] = {{120, 40}, {120, 80}, {80, 40}, {40, 120}};
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.from) + " to " + std::to_string(c.to) + " columns";
        SCOPED_TRACE(name);
        TmuxPane pane(c.from, 30);
        ASSERT_TRUE(pane.IsOpen());
        ConsoleFrontEnd frontEnd(ConsoleStreams{pane.Terminal(), pane.Terminal()});
        FrontEndScope scope(frontEnd);
        std::string failure;
        std::thread user([&] {
            // The open row drawn at the first width, progress and choice on it, before the resize.
            if (!TmuxPane::WaitFor([&] {
                    const std::string row = pane.CursorRow();
                    return frontEnd.WaitingQuestion().prompt.find("2) Cancel") != std::string::npos &&
                           row.find("40%") != std::string::npos && row.ends_with("(Enter = Upgrade):");
                })) {
                failure = "the progress and the choice were never shown";
            } else if (!pane.Resize(c.to)) {
                failure = "the pane was not resized";
            } else {
                kill(getpid(), SIGWINCH);  // the pane's terminal is not this process's own
                // Answered as a person does, once the choice is drawn anew: what is typed follows it.
                if (!TmuxPane::WaitFor([&] { return frontEnd.WaitingQuestion().columns == c.to; }))
                    failure = "the open row was not drawn again";
            }
            pane.Type({"2", "Enter"});
        });
        ProgressBesideTheChoice dialog;
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        user.join();
        ASSERT_EQ(failure, "");
        std::vector<std::string> rows;
        ASSERT_TRUE(TmuxPane::WaitFor([&] {
            rows = pane.Rows();
            return !rows.empty() && rows.back() == ProgressBesideTheChoice::kEnded;
        })) << ::testing::PrintToString(rows);
        std::string screen;
        for (const std::string& row : rows) screen += row + "\n";
        SaveArtifact("console-resize-" + std::to_string(c.from) + "-to-" + std::to_string(c.to) + ".txt", screen);

        // One choice and one progress on the whole screen: the answered one, at the new width.
        EXPECT_EQ(CountIn(rows, "2) Cancel"), 1u) << screen;
        EXPECT_EQ(CountIn(rows, "40%"), 1u) << screen;
        std::size_t first = 0;
        while (first < rows.size() && rows[first].find("1) Upgrade") == std::string::npos) ++first;
        ASSERT_LT(first, rows.size()) << screen;
        EXPECT_TRUE(rows[rows.size() - 2].ends_with("(Enter = Upgrade): 2")) << screen;
        // The dialog's last text stays just above the choice.
        ASSERT_GE(first, 1u);
        EXPECT_EQ(rows[first - 1], "[Upgrade]  <Cancel>") << screen;
    }
}

}  // namespace
