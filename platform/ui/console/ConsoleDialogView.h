#pragma once

#include <string>
#include <vector>

#include "platform/ui/DialogCore.h"
#include "platform/ui/DialogView.h"

namespace dbu::ui {

class ConsoleFrontEnd;

// One dialog on the console. On a terminal each round asks for the edits and check boxes
// and then for a button; without one the dialog answers Cancel, as answered by nobody, and
// waits for its end.
class ConsoleDialogView : public DialogView {
public:
    ConsoleDialogView(DialogCore& core, ConsoleFrontEnd& frontEnd);

    void ControlChanged(int index) override;
    void CaptionChanged() override;
    void IconChanged() override {}
    void SystemMenuChanged() override {}
    void FocusChanged() override {}
    void RunModalLoop() override;
    void EndModalLoop() override {}

private:
    struct Choice {
        std::string label;
        char letter = 0;
        int commandId = 0;    // a push button
        UINT sysCommand = 0;  // an entry of the system menu
        bool operator==(const Choice&) const = default;
    };

    bool AskInputs();  // false when the dialog ended or the input did
    bool AskChoice();  // false when the input ended
    std::vector<Choice> Choices() const;
    void AnswerCancelAndWait(const char* why);

    DialogCore& m_core;
    ConsoleFrontEnd& m_frontEnd;
    bool m_bShown = false;
    std::vector<std::string> m_printed;  // the text shown of each control
    int m_nLastTenth = -1;
};

}  // namespace dbu::ui
