#include "tests/run/HeadlessFrontEnd.h"

#include <future>

#include "platform/afx/MessageBox.h"

namespace {

class HeadlessView : public dbu::ui::DialogView {
public:
    HeadlessView(dbu::ui::DialogCore& core, HeadlessFrontEnd& frontEnd) : m_core(core), m_frontEnd(frontEnd) {
        m_frontEnd.Record([](HeadlessFrontEnd::Seen& seen) { seen = {}; });
    }
    void ControlChanged(int index) override {
        const dbu::ui::ControlState& control = m_core.Control(index);
        m_frontEnd.Record([&](HeadlessFrontEnd::Seen& seen) {
            if (control.tmpl.kind == dbu::ui::ControlKind::Progress) seen.progress.push_back(control.pos);
            seen.texts[control.tmpl.id] = control.text;
            seen.enabled[control.tmpl.id] = control.enabled;
        });
    }
    void CaptionChanged() override {}
    void IconChanged() override {}
    void SystemMenuChanged() override { Snapshot(); }
    void FocusChanged() override { Snapshot(); }
    void RunModalLoop() override {
        Snapshot();
        if (m_frontEnd.OnOpen) m_frontEnd.OnOpen(m_core);
        m_frontEnd.RunUntil([this] { return m_core.HasEnded(); });
        Snapshot();
    }
    void EndModalLoop() override {}

private:
    void Snapshot() {
        m_frontEnd.Record([&](HeadlessFrontEnd::Seen& seen) {
            for (int i = 0; i < m_core.ControlCount(); ++i) {
                const dbu::ui::ControlState& control = m_core.Control(i);
                seen.texts[control.tmpl.id] = control.text;
                seen.enabled[control.tmpl.id] = control.enabled;
            }
            seen.menu = m_core.SystemMenu();
            seen.closeGrayed = m_core.IsSystemMenuItemGrayed(SC_CLOSE);
            seen.focusId = m_core.Focus() >= 0 ? m_core.Control(m_core.Focus()).tmpl.id : 0;
        });
    }

    dbu::ui::DialogCore& m_core;
    HeadlessFrontEnd& m_frontEnd;
};

}  // namespace

std::unique_ptr<dbu::ui::DialogView> HeadlessFrontEnd::CreateDialogView(dbu::ui::DialogCore& core) {
    return std::make_unique<HeadlessView>(core, *this);
}

int HeadlessFrontEnd::ShowMessageBox(const char*, const char*, UINT type) {
    return AfxDefaultMessageBoxAnswer(type);
}

void HeadlessFrontEnd::Post(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_all();
}

void HeadlessFrontEnd::PostUnhurried(std::function<void()> task) {
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        wake = m_unhurried.WakeFor();
    }
    if (wake) m_wake.notify_all();
}

void HeadlessFrontEnd::Send(std::function<void()> task) {
    if (IsUiThread()) {
        task();
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    Post([&] {
        task();
        done.set_value();
    });
    finished.wait();
}

void HeadlessFrontEnd::RunUntil(const std::function<bool()>& done) {
    while (!done()) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            while (m_tasks.empty()) {
                if (!m_unhurried.LooksAgain()) {
                    m_wake.wait(lock);
                } else if (m_wake.wait_for(lock, dbu::ui::UnhurriedWake::kPeriod) == std::cv_status::timeout) {
                    m_unhurried.Looked(m_tasks.empty());
                }
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}
