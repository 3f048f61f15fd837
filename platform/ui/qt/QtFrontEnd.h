#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/FrontEnd.h"
#include "platform/ui/UnhurriedWake.h"

class QApplication;
class QObject;

namespace dbu::ui {

// Dialogs and message boxes as Qt widgets. Makes the QApplication when none exists yet:
// on the named platform (Qt's own choice when empty), everything drawn at the given scale
// (Qt's own when not above 1). Every window carries the program's icon.
class QtFrontEnd : public FrontEnd {
public:
    explicit QtFrontEnd(std::string platform = {}, double scale = 0);
    ~QtFrontEnd() override;

    std::unique_ptr<DialogView> CreateDialogView(DialogCore& core) override;
    int ShowMessageBox(const char* text, const char* caption, UINT type) override;
    void DismissMessageBoxes() override;
    void Post(std::function<void()> task) override;
    void PostUnhurried(std::function<void()> task) override;
    void Send(std::function<void()> task) override;

private:
    struct OpenBox;

    // On the UI thread. Every task goes through one queue of our own, so that the
    // unhurried ones keep their place among the rest; an event or a timer runs it.
    void RunQueuedTasks();
    void LookAgainLater();

    std::unique_ptr<QApplication> m_pApplication;
    std::vector<OpenBox*> m_openBoxes;  // innermost last; each lives in its ShowMessageBox
    std::mutex m_queueMutex;
    std::deque<std::function<void()>> m_tasks;  // under m_queueMutex
    UnhurriedWake m_unhurried;                  // under m_queueMutex
    std::unique_ptr<QObject> m_pContext;        // the events and timers that run the queue
};

}  // namespace dbu::ui
