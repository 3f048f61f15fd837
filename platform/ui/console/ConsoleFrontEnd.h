#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/ui/FrontEnd.h"

namespace dbu::ui {

// Where the console front end reads and writes.
struct ConsoleStreams {
    int input = 0;
    int output = 2;
};

// Dialogs and message boxes as text. On a terminal it asks; without one it never waits:
// a dialog prints its texts once and receives Cancel, a message box takes its default button.
class ConsoleFrontEnd : public FrontEnd {
public:
    explicit ConsoleFrontEnd(ConsoleStreams streams = {});
    ~ConsoleFrontEnd() override;

    std::unique_ptr<DialogView> CreateDialogView(DialogCore& core) override;
    int ShowMessageBox(const char* text, const char* caption, UINT type) override;
    void Post(std::function<void()> task) override;
    void Send(std::function<void()> task) override;

    // The rest is for the console's own views, on the UI thread.
    bool CanAsk() const { return m_bInputTerminal && !m_bInputEnded; }
    bool OutputIsTerminal() const { return m_bOutputTerminal; }
    void Write(std::string_view text);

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

    ConsoleStreams m_streams;
    bool m_bInputTerminal;
    bool m_bOutputTerminal;
    bool m_bInputEnded = false;
    int m_wakeFd;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    std::string m_strPendingPrompt;  // the prompt waiting for input, reprinted after other output
    bool m_bLineOpen = false;        // output stands on an unfinished line (prompt or progress)
    std::string m_strInput;          // bytes read past the last line end
};

}  // namespace dbu::ui
