#pragma once

#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/afx/Types.h"

namespace dbu::ui {

class DialogCore;
class DialogView;

// A way of showing dialogs and message boxes, with the UI thread's task queue.
// The thread that constructs it is the UI thread.
class FrontEnd {
public:
    FrontEnd() : m_uiThread(std::this_thread::get_id()) {}
    virtual ~FrontEnd() = default;
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    virtual std::unique_ptr<DialogView> CreateDialogView(DialogCore& core) = 0;
    // On the UI thread: shows the box and returns the answer. While it waits, the queued
    // tasks (the worker's messages among them) go on being carried out.
    virtual int ShowMessageBox(const char* text, const char* caption, UINT type) = 0;
    // On the UI thread: every box open now returns as though its default button had been
    // chosen, once the task that called this has returned. A front end whose boxes never
    // wait has nothing to close.
    virtual void DismissMessageBoxes() {}
    // Queues a task for the UI thread.
    virtual void Post(std::function<void()> task) = 0;
    // Queues a task for the UI thread in order with every other, but wakes that thread for
    // it at most once a short period (below a frame), so that a worker's frequent messages
    // do not each cost a wake; a later Post or Send wakes it sooner, and its task runs after
    // this one.
    virtual void PostUnhurried(std::function<void()> task) { Post(std::move(task)); }
    // Runs a task on the UI thread and returns once it has run.
    virtual void Send(std::function<void()> task) = 0;

    bool IsUiThread() const { return std::this_thread::get_id() == m_uiThread; }

private:
    std::thread::id m_uiThread;
};

// The front end in use; null before one is installed.
FrontEnd* GetFrontEnd();

// Installs a front end and its message boxes for the scope's life.
class FrontEndScope {
public:
    explicit FrontEndScope(FrontEnd& frontEnd);
    ~FrontEndScope();
    FrontEndScope(const FrontEndScope&) = delete;
    FrontEndScope& operator=(const FrontEndScope&) = delete;

private:
    FrontEnd* m_pPrevious;
};

// Runs f on the UI thread (at once when already there or when no front end is installed)
// and gives back its result.
template <typename F>
auto RunOnUiThread(F&& f) -> std::invoke_result_t<F&> {
    FrontEnd* frontEnd = GetFrontEnd();
    if (frontEnd == nullptr || frontEnd->IsUiThread()) return f();
    using Result = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<Result>) {
        frontEnd->Send([&] { f(); });
    } else {
        Result result{};
        frontEnd->Send([&] { result = f(); });
        return result;
    }
}

// A message box through the test hook and the front end, on the UI thread.
int ShowMessageBox(const char* text, const char* caption, UINT type);

// Closes the message boxes open now, each as its default button would (a question that the
// program's own progress has made moot); carried to the UI thread from any other.
void DismissMessageBoxes();

}  // namespace dbu::ui
