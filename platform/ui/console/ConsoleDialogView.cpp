#include "platform/ui/console/ConsoleDialogView.h"

#include <algorithm>

#include "platform/afx/MessageBox.h"
#include "platform/afx/NoCase.h"
#include "platform/ui/Mnemonic.h"
#include "platform/ui/console/ConsoleDialogText.h"
#include "platform/ui/console/ConsoleFrontEnd.h"

namespace dbu::ui {

ConsoleDialogView::ConsoleDialogView(DialogCore& core, ConsoleFrontEnd& frontEnd)
    : m_core(core), m_frontEnd(frontEnd), m_printed(static_cast<std::size_t>(core.ControlCount())) {}

void ConsoleDialogView::ControlChanged(int index) {
    if (!m_bShown) return;
    const ControlState& control = m_core.Control(index);
    if (control.tmpl.kind == ControlKind::Progress) {
        m_frontEnd.DrawProgress(control.pos, control.lower, control.upper, m_nLastTenth);
        return;
    }
    if (control.tmpl.kind != ControlKind::Static) return;
    std::string shown = ShownText(control);
    std::string& printed = m_printed[static_cast<std::size_t>(index)];
    if (shown == printed) return;
    printed = shown;
    if (!shown.empty()) m_frontEnd.Write(shown + "\n");
}

void ConsoleDialogView::CaptionChanged() {
    if (m_bShown) m_frontEnd.Write("== " + m_core.GetText(-1) + " ==\n");
}

void ConsoleDialogView::RunModalLoop() {
    m_frontEnd.WriteContext(RenderDialogAsText(m_core));
    for (int i = 0; i < m_core.ControlCount(); ++i)
        m_printed[static_cast<std::size_t>(i)] = ShownText(m_core.Control(i));
    m_bShown = true;
    if (!m_frontEnd.CanAsk()) {
        if (m_core.WorkUnderWay()) {
            m_frontEnd.Write("(No terminal: the dialog runs to its end.)\n");
            m_frontEnd.WaitUntil([this] { return m_core.HasEnded(); });
            return;
        }
        m_core.SetAnsweredByNobody();
        AnswerCancelAndWait("(No terminal: the dialog answers Cancel.)\n");
        return;
    }
    while (!m_core.HasEnded()) {
        if (!AskInputs() || !AskChoice()) {
            if (!m_core.HasEnded()) AnswerCancelAndWait("(End of input: the dialog answers Cancel.)\n");
            return;
        }
    }
}

void ConsoleDialogView::AnswerCancelAndWait(const char* why) {
    m_frontEnd.Write(why);
    m_core.UserCommand(IDCANCEL);
    m_frontEnd.WaitUntil([this] { return m_core.HasEnded(); });
}

bool ConsoleDialogView::AskInputs() {
    auto ended = [this] { return m_core.HasEnded(); };
    for (int i = 0; i < m_core.ControlCount() && !m_core.HasEnded(); ++i) {
        const ControlState& control = m_core.Control(i);
        if (!control.enabled) continue;
        std::string line;
        if (control.tmpl.kind == ControlKind::Edit) {
            std::string prompt = EditLabel(m_core, i);
            if (!control.text.empty()) prompt += control.tmpl.password ? " [unchanged]" : " [" + control.text + "]";
            prompt += ": ";
            if (m_frontEnd.ReadLine(prompt, !control.tmpl.password, line, ended) != ConsoleFrontEnd::ReadStatus::Line)
                return false;
            if (!line.empty()) m_core.UserEditedText(i, line);
        } else if (control.tmpl.kind == ControlKind::CheckBox) {
            bool checked = control.check == BST_CHECKED;
            std::string prompt = ShownText(control) + "? [y/n] (Enter = " + (checked ? "y" : "n") + "): ";
            if (m_frontEnd.ReadLine(prompt, true, line, ended) != ConsoleFrontEnd::ReadStatus::Line) return false;
            std::string answer = NormalisedAnswer(line);
            bool wanted = checked;
            if (answer == "y" || answer == "yes")
                wanted = true;
            else if (answer == "n" || answer == "no")
                wanted = false;
            if (wanted != checked) {
                m_core.UserClickedCheckBox(i, wanted);
                m_core.UserCommand(control.tmpl.id);
            }
        }
    }
    return !m_core.HasEnded();
}

std::vector<ConsoleDialogView::Choice> ConsoleDialogView::Choices() const {
    std::vector<Choice> choices;
    for (int i = 0; i < m_core.ControlCount(); ++i) {
        const ControlState& control = m_core.Control(i);
        if (control.tmpl.kind != ControlKind::PushButton || !control.enabled) continue;
        choices.push_back({ShownText(control), MnemonicLetter(control.text), control.tmpl.id, 0});
    }
    for (const MenuItem& item : m_core.SystemMenu()) {
        if (item.separator || item.grayed || item.id == SC_CLOSE) continue;
        choices.push_back({StripMnemonic(item.text), MnemonicLetter(item.text), 0, item.id});
    }
    return choices;
}

bool ConsoleDialogView::AskChoice() {
    std::vector<Choice> choices = Choices();
    // Enter presses the focused push button, else the default one.
    int enter = -1;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        int index = m_core.IndexOf(choices[i].commandId);
        if (choices[i].commandId == 0 || index < 0) continue;
        if (index == m_core.Focus()) {
            enter = static_cast<int>(i);
            break;
        }
        if (m_core.Control(index).tmpl.defaultButton && enter < 0) enter = static_cast<int>(i);
    }
    std::string prompt;
    for (std::size_t i = 0; i < choices.size(); ++i) prompt += std::to_string(i + 1) + ") " + choices[i].label + "  ";
    prompt += enter >= 0 ? "(Enter = " + choices[static_cast<std::size_t>(enter)].label + "): " : ": ";
    // A task may end the dialog or change what can be chosen (the program disabled Cancel):
    // the question is then given up and, while the dialog lasts, asked afresh.
    auto stale = [this, &choices] { return m_core.HasEnded() || Choices() != choices; };
    for (;;) {
        std::string line;
        ConsoleFrontEnd::ReadStatus status = m_frontEnd.ReadLine(prompt, true, line, stale);
        if (status == ConsoleFrontEnd::ReadStatus::Abandoned) return true;
        if (status != ConsoleFrontEnd::ReadStatus::Line) return m_core.HasEnded();
        std::string answer = NormalisedAnswer(line);
        int picked = -1;
        if (answer.empty()) {
            picked = enter;
        } else {
            for (std::size_t i = 0; i < choices.size(); ++i) {
                if (answer == std::to_string(i + 1) || answer == AsciiLower(choices[i].label) ||
                    (answer.size() == 1 && answer[0] == choices[i].letter))
                    picked = static_cast<int>(i);
            }
        }
        if (picked < 0) {
            m_frontEnd.WriteToQuestions("Please type one of the numbers shown.\n");
            continue;
        }
        const Choice& choice = choices[static_cast<std::size_t>(picked)];
        // The choices may have changed while the prompt waited (a worker disabled a button).
        if (choice.commandId != 0) {
            int index = m_core.IndexOf(choice.commandId);
            if (index >= 0 && m_core.Control(index).enabled) m_core.UserCommand(choice.commandId);
        } else {
            m_core.UserSystemCommand(choice.sysCommand);
        }
        return true;
    }
}

}  // namespace dbu::ui
