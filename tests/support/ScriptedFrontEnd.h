#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/DialogCore.h"
#include "platform/ui/DialogView.h"
#include "platform/ui/FrontEnd.h"
#include "platform/afx/MessageBox.h"
#include "platform/ui/Messages.h"

namespace dbutest {

// What a user does in one dialog: type into edits, tick check boxes, press buttons.
struct DialogAction {
    enum class Kind { Type, Check, Press } kind;
    int id;
    std::string text;
    static DialogAction Type(int id, std::string text) { return {Kind::Type, id, std::move(text)}; }
    static DialogAction Check(int id, bool checked) { return {Kind::Check, id, checked ? "1" : ""}; }
    static DialogAction Press(int id) { return {Kind::Press, id, {}}; }
};

// A front end for tests, on the calling thread: each dialog that opens plays the next queued
// script; a dialog still open when its script has run out (or with no script) is cancelled.
// Message boxes take their default button; every box and dialog is recorded.
class ScriptedFrontEnd : public dbu::ui::FrontEnd {
public:
    void QueueDialog(std::vector<DialogAction> actions) { m_scripts.push_back(std::move(actions)); }

    std::vector<int> m_dialogsShown;  // template ids, in order
    std::vector<std::string> m_messageBoxes;

    std::unique_ptr<dbu::ui::DialogView> CreateDialogView(dbu::ui::DialogCore& core) override {
        m_dialogsShown.push_back(core.Template().id);
        std::vector<DialogAction> script;
        if (!m_scripts.empty()) {
            script = std::move(m_scripts.front());
            m_scripts.pop_front();
        }
        return std::make_unique<View>(*this, core, std::move(script));
    }
    int ShowMessageBox(const char* text, const char* caption, UINT type) override {
        (void)caption;
        m_messageBoxes.emplace_back(text ? text : "");
        return AfxDefaultMessageBoxAnswer(type);
    }
    void Post(std::function<void()> task) override { m_tasks.push_back(std::move(task)); }
    void Send(std::function<void()> task) override { task(); }

    void RunTasks() {
        while (!m_tasks.empty()) {
            auto task = std::move(m_tasks.front());
            m_tasks.pop_front();
            task();
        }
    }

private:
    class View : public dbu::ui::DialogView {
    public:
        View(ScriptedFrontEnd& owner, dbu::ui::DialogCore& core, std::vector<DialogAction> script)
            : m_owner(owner), m_core(core), m_script(std::move(script)) {}
        void ControlChanged(int) override {}
        void CaptionChanged() override {}
        void IconChanged() override {}
        void SystemMenuChanged() override {}
        void FocusChanged() override {}
        void EndModalLoop() override {}
        void RunModalLoop() override {
            for (const DialogAction& action : m_script) {
                m_owner.RunTasks();
                if (m_core.HasEnded()) return;
                int index = m_core.IndexOf(action.id);
                switch (action.kind) {
                    case DialogAction::Kind::Type:
                        m_core.UserEditedText(index, action.text);
                        break;
                    case DialogAction::Kind::Check:
                        m_core.UserClickedCheckBox(index, !action.text.empty());
                        break;
                    case DialogAction::Kind::Press:
                        m_core.UserCommand(action.id);
                        break;
                }
            }
            m_owner.RunTasks();
            if (!m_core.HasEnded()) m_core.UserCommand(IDCANCEL);
            m_owner.RunTasks();
            if (!m_core.HasEnded()) m_core.End(IDCANCEL);
        }

    private:
        ScriptedFrontEnd& m_owner;
        dbu::ui::DialogCore& m_core;
        std::vector<DialogAction> m_script;
    };

    std::deque<std::vector<DialogAction>> m_scripts;
    std::deque<std::function<void()>> m_tasks;
};

}  // namespace dbutest
