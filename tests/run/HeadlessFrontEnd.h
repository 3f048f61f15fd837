#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/DialogCore.h"
#include "platform/ui/DialogView.h"
#include "platform/ui/FrontEnd.h"
#include "platform/ui/UnhurriedWake.h"

// A front end that shows nothing: its dialogs carry out the queued tasks until they end and
// keep a record of what a user would have seen. Message boxes take their default button
// (the message-box hook answers first). The test acts as the user through OnOpen and Act.
class HeadlessFrontEnd : public dbu::ui::FrontEnd {
public:
    std::unique_ptr<dbu::ui::DialogView> CreateDialogView(dbu::ui::DialogCore& core) override;
    int ShowMessageBox(const char* text, const char* caption, UINT type) override;
    void Post(std::function<void()> task) override;
    void PostUnhurried(std::function<void()> task) override;
    void Send(std::function<void()> task) override;

    // Runs on the UI thread once the dialog's modal loop starts.
    std::function<void(dbu::ui::DialogCore&)> OnOpen;

    // What the last dialog showed: every position its progress bar took, its static texts
    // as they ended, whether each control ended enabled, and its system menu.
    struct Seen {
        std::vector<int> progress;
        std::map<int, std::string> texts;
        std::map<int, bool> enabled;
        std::vector<dbu::ui::MenuItem> menu;
        int focusId = 0;
        bool closeGrayed = false;
    };
    Seen LastSeen() {
        std::lock_guard lock(m_seenMutex);
        return m_seen;
    }

    // For the view: the record of the dialog, and the queue.
    void RunUntil(const std::function<bool()>& done);
    void Record(const std::function<void(Seen&)>& change) {
        std::lock_guard lock(m_seenMutex);
        change(m_seen);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    dbu::ui::UnhurriedWake m_unhurried;  // under m_mutex
    std::mutex m_seenMutex;
    Seen m_seen;
};
