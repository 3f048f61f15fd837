#pragma once

#include <functional>
#include <memory>
#include <thread>

namespace dbu::ui {

// While it lives, SIGINT, SIGTERM and SIGHUP no longer end the process: each arrival is
// carried to the UI thread as a call of its handler, through the front end's task queue:
// SIGINT to onInterrupt; SIGTERM and SIGHUP (the terminal is gone, nobody can be asked)
// to onTerminate.
// One at a time; made and destroyed on the UI thread.
class InterruptSignals {
public:
    InterruptSignals(std::function<void()> onInterrupt, std::function<void()> onTerminate);
    ~InterruptSignals();
    InterruptSignals(const InterruptSignals&) = delete;
    InterruptSignals& operator=(const InterruptSignals&) = delete;

    bool IsInstalled() const { return m_bInstalled; }

private:
    struct Handlers {
        std::function<void()> onInterrupt;
        std::function<void()> onTerminate;
    };

    void Watch();

    std::shared_ptr<Handlers> m_pHandlers;
    int m_pipe[2] = {-1, -1};
    bool m_bInstalled = false;
    std::thread m_watcher;
};

}  // namespace dbu::ui
