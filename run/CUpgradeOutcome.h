#pragma once

#include <atomic>

// The application's success flag, which the upgrade dialog's two threads share. It is one
// atomic state, so that the runner reaching the end of the list and a Cancel clearing the
// flag cannot undo each other: once the walk has completed, only a plain write changes it.
class CUpgradeOutcome {
public:
    explicit CUpgradeOutcome(bool succeeded = true) : m_state(succeeded ? kTrue : kFalse) {}
    CUpgradeOutcome(const CUpgradeOutcome&) = delete;
    CUpgradeOutcome& operator=(const CUpgradeOutcome&) = delete;

    CUpgradeOutcome& operator=(bool succeeded) {
        m_state.store(succeeded ? kTrue : kFalse);
        return *this;
    }
    operator bool() const { return m_state.load() != kFalse; }

    // The walk reached the end of the list: true, and no Cancel clears it any more.
    void Complete() { m_state.store(kCompleted); }
    bool IsCompleted() const { return m_state.load() == kCompleted; }

    // A Cancel's clearing: false, unless the walk has completed. True when it cleared.
    bool ClearUnlessCompleted() {
        int state = m_state.load();
        while (state != kCompleted) {
            if (m_state.compare_exchange_weak(state, kFalse)) return true;
        }
        return false;
    }

private:
    enum : int { kFalse, kTrue, kCompleted };
    std::atomic<int> m_state;
};
