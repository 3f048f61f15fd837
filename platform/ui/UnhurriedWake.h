#pragma once

#include <chrono>
#include <utility>

namespace dbu::ui {

// Whether a task queued without hurry must wake the UI thread. Once woken for one, the UI
// thread looks at its queue by itself a period later, and again a period after every such
// look that found tasks; the tasks queued meanwhile wake nothing. A look that finds the
// queue empty ends that, so the next task wakes the thread again and an idle thread sleeps
// until woken. Used under the lock of the queue it serves.
class UnhurriedWake {
public:
    static constexpr std::chrono::milliseconds kPeriod{15};

    // A task was queued without hurry: true when the UI thread must be woken for it.
    bool WakeFor() { return !std::exchange(m_bLooksAgain, true); }
    // Before the UI thread sleeps: whether it must wake by itself after a period.
    bool LooksAgain() const { return m_bLooksAgain; }
    // The UI thread woke by itself and found the queue so.
    void Looked(bool queueEmpty) {
        if (queueEmpty) m_bLooksAgain = false;
    }

private:
    bool m_bLooksAgain = false;
};

}  // namespace dbu::ui
