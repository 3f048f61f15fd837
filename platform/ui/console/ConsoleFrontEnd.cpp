#include "platform/ui/console/ConsoleFrontEnd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <future>

#include "platform/afx/MessageBox.h"
#include "platform/ui/PrintableText.h"
#include "platform/ui/console/ConsoleDialogText.h"
#include "platform/ui/console/ConsoleDialogView.h"
#include "platform/win32/TerminalEchoOff.h"

namespace dbu::ui {

namespace {

// The terminal's width in columns; 0 when fd is no terminal or its size is unknown.
int Columns(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

// A resize of the terminal wakes the front end that watches for it, to redraw its open line.
std::atomic<int> g_resizeWakeFd{-1};
struct sigaction g_previousResize {};

void OnResize(int) {
    int saved = errno;
    int fd = g_resizeWakeFd.load();
    std::uint64_t one = 1;
    if (fd >= 0) {
        [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
    }
    errno = saved;
}

// The bar (or, where that does not fit, the percent alone) in at most room columns; -1: no limit.
std::string ProgressText(int percent, int room) {
    constexpr int kWidest = 30;
    int cells = room < 0 ? kWidest : std::min(kWidest, room - 7);
    if (cells < 10) return std::to_string(percent) + "%";
    int filled = percent * cells / 100;
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(cells - filled), '-') + "] " + std::to_string(percent) + "%";
}

ConsoleStreams ProcessStreams() {
    ConsoleStreams streams;
    if (isatty(streams.input) == 1 && isatty(streams.output) != 1)
        streams.questions = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    return streams;
}

}  // namespace

ConsoleFrontEnd::ConsoleFrontEnd() : ConsoleFrontEnd(ProcessStreams()) {
    m_bOwnsQuestionFd = m_bSeparateQuestions;
}

ConsoleFrontEnd::ConsoleFrontEnd(ConsoleStreams streams)
    : m_streams(streams),
      m_questionFd(streams.questions >= 0 ? streams.questions : streams.output),
      m_bSeparateQuestions(m_questionFd != streams.output),
      m_bInputTerminal(isatty(streams.input) == 1 && isatty(m_questionFd) == 1),
      // Beside questions elsewhere the progress goes by lines, so neither disturbs the other.
      m_bOutputTerminal(isatty(streams.output) == 1 && !m_bSeparateQuestions),
      m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    int none = -1;
    if (m_wakeFd >= 0 && isatty(m_questionFd) == 1 && g_resizeWakeFd.compare_exchange_strong(none, m_wakeFd)) {
        struct sigaction action {};
        action.sa_handler = &OnResize;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGWINCH, &action, &g_previousResize);
        m_bWatchesResize = true;
    }
}

ConsoleFrontEnd::~ConsoleFrontEnd() {
    if (m_bWatchesResize) {
        sigaction(SIGWINCH, &g_previousResize, nullptr);
        g_resizeWakeFd.store(-1);
    }
    if (m_wakeFd >= 0) close(m_wakeFd);
    if (m_bOwnsQuestionFd) close(m_questionFd);
}

ConsoleFrontEnd::Question ConsoleFrontEnd::WaitingQuestion() const {
    std::lock_guard lock(m_questionMutex);
    return m_question;
}

void ConsoleFrontEnd::SetWaitingQuestion(const std::string& prompt) {
    std::lock_guard lock(m_questionMutex);
    if (!prompt.empty()) ++m_question.serial;
    m_question.prompt = prompt;
}

std::unique_ptr<DialogView> ConsoleFrontEnd::CreateDialogView(DialogCore& core) {
    return std::make_unique<ConsoleDialogView>(core, *this);
}

void ConsoleFrontEnd::Post(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(m_wakeFd, &one, sizeof one);
}

void ConsoleFrontEnd::PostUnhurried(std::function<void()> task) {
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        wake = m_unhurried.WakeFor();
    }
    if (!wake) return;
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(m_wakeFd, &one, sizeof one);
}

void ConsoleFrontEnd::Send(std::function<void()> task) {
    if (IsUiThread()) {
        task();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    Post([task = std::move(task), done] {
        task();
        done->set_value();
    });
    finished.wait();
}

void ConsoleFrontEnd::RunQueuedTasks() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty()) return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

void ConsoleFrontEnd::WaitForWork(bool withInput) {
    pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_streams.input, POLLIN, 0}};
    int count = withInput ? 2 : 1;
    bool looksAgain = false;
    {
        std::lock_guard lock(m_mutex);
        looksAgain = m_unhurried.LooksAgain();
    }
    const int timeout = looksAgain ? static_cast<int>(UnhurriedWake::kPeriod.count()) : -1;
    int ready = 0;
    while ((ready = poll(fds, static_cast<nfds_t>(count), timeout)) < 0 && errno == EINTR) {
    }
    if (ready == 0) {
        std::lock_guard lock(m_mutex);
        m_unhurried.Looked(m_tasks.empty());
    }
    std::uint64_t value = 0;
    [[maybe_unused]] ssize_t got = read(m_wakeFd, &value, sizeof value);
}

void ConsoleFrontEnd::WaitUntil(const std::function<bool()>& done) {
    RunQueuedTasks();
    while (!done()) {
        WaitForWork(false);
        RedrawOnResize();
        RunQueuedTasks();
    }
}

void ConsoleFrontEnd::RedrawOnResize() {
    if (m_bLineOpen && m_nOpenColumns != Columns(m_questionFd)) DrawOpenLine();
}

// How far above the cursor the open line starts at the terminal's present width. A terminal
// that was narrowed has re-wrapped each row wider than it onto several (the cursor stays at the
// end of the text), so the rows counted at the width the line was drawn at fall short.
int ConsoleFrontEnd::RowsAboveCursor() const {
    if (m_openRowColumns.empty()) return 0;
    const int columns = Columns(m_questionFd);
    auto rowsOf = [columns](int width) {
        return columns <= 0 || width <= columns ? 1 : (width + columns - 1) / columns;
    };
    int rows = rowsOf(m_openRowColumns.back()) - 1;
    for (std::size_t row = 0; row + 1 < m_openRowColumns.size(); ++row) rows += rowsOf(m_openRowColumns[row]);
    return rows;
}

// The rows the open line takes are cleared, the cursor left at the start of the first.
std::string ConsoleFrontEnd::ClearOpenLine() {
    const int above = RowsAboveCursor();
    std::string out = "\r";
    if (above > 0) out += "\033[" + std::to_string(above) + "A";
    out += "\033[J";
    m_openRowColumns.clear();
    m_bLineOpen = false;
    return out;
}

// The progress, then the prompt, in one row narrower than the terminal: the bar shrinks,
// else shows its percent alone, and a prompt too wide for the row is wrapped before it.
std::string ConsoleFrontEnd::OpenLineText(int columns) const {
    const std::string& prompt = m_strPendingPrompt;
    if (columns <= 0) {
        if (m_nProgress < 0) return prompt;
        return ProgressText(m_nProgress, -1) + (prompt.empty() ? "" : "  " + prompt);
    }
    // One column is left free, so that the cursor never waits at the edge for a line break.
    const int limit = std::max(1, columns - 1);
    std::string wrapped = WrapToColumns(prompt, limit);
    std::size_t lastBreak = wrapped.rfind('\n');
    std::string lead = lastBreak == std::string::npos ? std::string() : wrapped.substr(0, lastBreak + 1);
    std::string last = lastBreak == std::string::npos ? wrapped : wrapped.substr(lastBreak + 1);
    if (m_nProgress >= 0) {
        int room = limit - TextColumns(last) - (last.empty() ? 0 : 2);
        if (room >= 4) {
            last = ProgressText(m_nProgress, room) + (last.empty() ? "" : "  " + last);
        } else {
            lead += ProgressText(m_nProgress, limit) + "\n";
        }
    }
    return lead + last;
}

void ConsoleFrontEnd::DrawOpenLine() {
    std::string out = m_bLineOpen ? ClearOpenLine() : std::string();
    m_nOpenColumns = Columns(m_questionFd);
    const std::string text = OpenLineText(m_nOpenColumns);
    out += text;
    m_bLineOpen = false;
    Put(m_questionFd, out);  // made of the front end's own bytes and printable texts
    m_openRowColumns.clear();
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        m_openRowColumns.push_back(TextColumns(std::string_view(text).substr(start, end - start)));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    m_bLineOpen = true;
    std::lock_guard lock(m_questionMutex);
    m_question.columns = m_nOpenColumns;
}

// The open line (a prompt or the progress) is the question stream's: other output to it
// first ends that line, or clears it when a prompt will be drawn again.
void ConsoleFrontEnd::Put(int fd, std::string_view text) {
    std::string out;
    if (fd == m_questionFd && m_bLineOpen) {
        if (m_strPendingPrompt.empty() || !m_bInputTerminal) {
            out += "\n";
            m_bLineOpen = false;
            m_openRowColumns.clear();
            m_nProgress = -1;  // the progress line stays as it was drawn
        } else {
            out += ClearOpenLine();
        }
    }
    out.append(text);
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = write(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

// Texts are wrapped at blanks to the width of a terminal they go to.
void ConsoleFrontEnd::Write(std::string_view text) {
    Put(m_streams.output, WrapToColumns(PrintableText(text), Columns(m_streams.output)));
}

void ConsoleFrontEnd::WriteContext(std::string_view text) {
    const std::string shown = PrintableText(text);
    Put(m_streams.output, WrapToColumns(shown, Columns(m_streams.output)));
    if (m_bSeparateQuestions && CanAsk()) Put(m_questionFd, WrapToColumns(shown, Columns(m_questionFd)));
}

void ConsoleFrontEnd::WriteToQuestions(std::string_view text) {
    Put(m_questionFd, WrapToColumns(PrintableText(text), Columns(m_questionFd)));
}

void ConsoleFrontEnd::RestorePrompt() {
    if (m_strPendingPrompt.empty() || m_bLineOpen) return;
    DrawOpenLine();
}

ConsoleFrontEnd::ReadStatus ConsoleFrontEnd::ReadLine(const std::string& text, bool echo, std::string& line,
                                                      const std::function<bool()>& abandon) {
    line.clear();
    if (!CanAsk()) return ReadStatus::EndOfInput;
    const std::string prompt = PrintableText(text);
    // Echo goes off before the prompt shows, so that nothing typed after it is echoed.
    std::unique_ptr<dbu::TerminalEchoOff> hidden;
    if (!echo) hidden = std::make_unique<dbu::TerminalEchoOff>(m_streams.input);
    // A question asked by a task while another waits (a worker's message box during a
    // dialog's prompt): the other one is asked again once this one has its answer.
    const std::string outerPrompt = m_strPendingPrompt;
    SetWaitingQuestion(prompt);
    // A progress line open without a question takes the prompt beside it; the question a
    // task interrupts is cleared, to be asked again after this one.
    if (m_bLineOpen && !m_strPendingPrompt.empty()) Put(m_questionFd, "");
    m_strPendingPrompt = prompt;
    DrawOpenLine();
    ReadStatus status = ReadStatus::Line;
    for (;;) {
        std::size_t end = m_strInput.find('\n');
        if (end != std::string::npos) {
            line = m_strInput.substr(0, end);
            m_strInput.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            break;
        }
        RunQueuedTasks();
        // Before the prompt is drawn again: a task may have made the question moot.
        if (abandon && abandon()) {
            status = ReadStatus::Abandoned;
            break;
        }
        RestorePrompt();
        WaitForWork(true);
        RedrawOnResize();
        pollfd input = {m_streams.input, POLLIN, 0};
        if (poll(&input, 1, 0) <= 0) continue;
        char buffer[512];
        ssize_t n = read(m_streams.input, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            m_bInputEnded = true;
            status = ReadStatus::EndOfInput;
            break;
        }
        m_strInput.append(buffer, static_cast<std::size_t>(n));
    }
    m_strPendingPrompt.clear();
    if (m_bLineOpen) {
        // The line end the user typed was not echoed when echo was off.
        m_bLineOpen = false;
        m_openRowColumns.clear();
        m_nProgress = -1;
        if (!echo || status != ReadStatus::Line) Put(m_questionFd, "\n");
    }
    m_strPendingPrompt = outerPrompt;
    SetWaitingQuestion(outerPrompt);
    return status;
}

void ConsoleFrontEnd::DrawProgress(int pos, int lower, int upper, int& lastTenth) {
    int span = std::max(1, upper - lower);
    int percent = std::clamp((pos - lower) * 100 / span, 0, 100);
    if (m_bOutputTerminal) {
        m_nProgress = percent;
        DrawOpenLine();
        return;
    }
    int tenth = percent / 10;
    if (tenth <= lastTenth) return;
    lastTenth = tenth;
    Write("Progress: " + std::to_string(tenth * 10) + "%\n");
}

// The half-typed answer belonged to the closed question: it must not answer the next one.
void ConsoleFrontEnd::CloseDismissedQuestion() {
    m_strInput.clear();
    tcflush(m_streams.input, TCIFLUSH);
    WriteContext("(The question is closed: it no longer applies.)\n");
}

int ConsoleFrontEnd::ShowMessageBox(const char* text, const char* caption, UINT type) {
    WriteContext(std::string(caption ? caption : "") + ": " + (text ? text : "") + "\n");
    int fallback = AfxDefaultMessageBoxAnswer(type);
    if (!CanAsk()) return fallback;
    const unsigned dismissals = m_nDismissals;
    auto dismissed = [this, dismissals] { return m_nDismissals != dismissals; };
    UINT buttons = type & MB_TYPEMASK;
    for (;;) {
        std::string line;
        std::string prompt;
        if (buttons == MB_YESNO)
            prompt = std::string("Yes or No? [y/n] (Enter = ") + (fallback == IDYES ? "Yes" : "No") + "): ";
        else if (buttons == MB_OKCANCEL)
            prompt = std::string("OK or Cancel? [o/c] (Enter = ") + (fallback == IDOK ? "OK" : "Cancel") + "): ";
        else
            prompt = "Press Enter to continue. ";
        ReadStatus status = ReadLine(prompt, true, line, dismissed);
        if (dismissed()) {
            CloseDismissedQuestion();
            return fallback;
        }
        if (status != ReadStatus::Line) return fallback;
        std::string answer = NormalisedAnswer(line);
        if (answer.empty()) return fallback;
        if (buttons == MB_YESNO) {
            if (answer == "y" || answer == "yes") return IDYES;
            if (answer == "n" || answer == "no") return IDNO;
        } else if (buttons == MB_OKCANCEL) {
            if (answer == "o" || answer == "ok") return IDOK;
            if (answer == "c" || answer == "cancel") return IDCANCEL;
        } else {
            return IDOK;
        }
        WriteToQuestions("Please answer with one of the letters shown.\n");
    }
}

}  // namespace dbu::ui
