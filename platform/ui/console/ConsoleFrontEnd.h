#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/FrontEnd.h"
#include "platform/ui/UnhurriedWake.h"

namespace dbu::ui {

// Where the console front end reads and writes: texts and progress go to output, the
// questions (prompts, and the texts they ask about) to questions, -1 being output itself.
struct ConsoleStreams {
    int input = 0;
    int output = 2;
    int questions = -1;
};

// Dialogs and message boxes as text. It asks when input and questions are terminals;
// otherwise it never waits: a dialog prints its texts once and receives Cancel, a message
// box takes its default button.
class ConsoleFrontEnd : public FrontEnd {
public:
    // The process's own streams: standard input and error; when standard input is a
    // terminal but standard error is not (redirected to a file), the questions go to the
    // terminal (/dev/tty), and without one nothing is asked.
    ConsoleFrontEnd();
    explicit ConsoleFrontEnd(ConsoleStreams streams);
    ~ConsoleFrontEnd() override;

    std::unique_ptr<DialogView> CreateDialogView(DialogCore& core) override;
    int ShowMessageBox(const char* text, const char* caption, UINT type) override;
    void DismissMessageBoxes() override { ++m_nDismissals; }
    void Post(std::function<void()> task) override;
    void PostUnhurried(std::function<void()> task) override;
    void Send(std::function<void()> task) override;

    // The rest is for the console's own views, on the UI thread.
    bool CanAsk() const { return m_bInputTerminal && !m_bInputEnded; }
    // Texts and progress. Every text is written as PrintableText shows it.
    void Write(std::string_view text);
    // What a question is about: with the texts, and also beside the questions when those
    // go elsewhere.
    void WriteContext(std::string_view text);
    // A hint that belongs to the questions.
    void WriteToQuestions(std::string_view text);

    // The question now waiting for its answer, numbered in the order asked: observable
    // from any thread, so that a scripted user answers the question and not its echo
    // in a text shown before it.
    struct Question {
        unsigned serial = 0;
        std::string prompt;  // empty while nothing waits
        int columns = 0;     // the terminal's width its open line was last drawn for
    };
    Question WaitingQuestion() const;

    enum class ReadStatus { Line, EndOfInput, Abandoned };
    // Asks with the prompt and reads one line, carrying out queued tasks meanwhile; gives up
    // (Abandoned) as soon as abandon() holds after a task.
    ReadStatus ReadLine(const std::string& prompt, bool echo, std::string& line,
                        const std::function<bool()>& abandon = {});
    // Carries out queued tasks until done() holds.
    void WaitUntil(const std::function<bool()>& done);

    // A progress line: redrawn in place on a terminal, else one line per tenth.
    void DrawProgress(int pos, int lower, int upper, int& lastTenth);

private:
    void RunQueuedTasks();
    void WaitForWork(bool withInput);
    void RestorePrompt();
    // The open line (progress and prompt) drawn afresh in place, fitted to the terminal's width.
    void DrawOpenLine();
    std::string OpenLineText(int columns) const;
    std::string ClearOpenLine();
    int RowsAboveCursor() const;
    void RedrawOnResize();
    void Put(int fd, std::string_view text);
    void SetWaitingQuestion(const std::string& prompt);
    void CloseDismissedQuestion();

    ConsoleStreams m_streams;
    int m_questionFd;
    bool m_bOwnsQuestionFd = false;
    bool m_bSeparateQuestions;
    bool m_bInputTerminal;   // questions can be asked and answered on terminals
    bool m_bOutputTerminal;  // the progress can be redrawn in place
    bool m_bInputEnded = false;
    int m_wakeFd;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    UnhurriedWake m_unhurried;          // under m_mutex
    std::string m_strPendingPrompt;     // the prompt waiting for input, reprinted after other output
    bool m_bLineOpen = false;           // output stands on an unfinished line (prompt or progress)
    std::vector<int> m_openRowColumns;  // the width of each row of the open line, as drawn
    int m_nOpenColumns = 0;             // the terminal's width when the open line was drawn
    int m_nProgress = -1;               // the percent drawn on the open line, -1 for none
    bool m_bWatchesResize = false;
    std::string m_strInput;      // bytes read past the last line end
    unsigned m_nDismissals = 0;  // how often the open message boxes were dismissed
    mutable std::mutex m_questionMutex;
    Question m_question;
};

}  // namespace dbu::ui
