#include "platform/ui/console/ConsoleDialogText.h"

#include "platform/afx/NoCase.h"
#include "platform/ui/Mnemonic.h"

namespace dbu::ui {

std::string ShownText(const ControlState& control) {
    return control.tmpl.noPrefix ? control.text : StripMnemonic(control.text);
}

std::string EditLabel(const DialogCore& core, int index) {
    if (index > 0 && core.Control(index - 1).tmpl.kind == ControlKind::Static) {
        std::string label = ShownText(core.Control(index - 1));
        while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
        if (!label.empty()) return label;
    }
    return "Text";
}

namespace {

bool LabelsNextEdit(const DialogCore& core, int index) {
    return index + 1 < core.ControlCount() && core.Control(index + 1).tmpl.kind == ControlKind::Edit;
}

std::string EditValue(const ControlState& control) {
    if (control.tmpl.password) return std::string(control.text.size(), '*');
    return control.text;
}

}  // namespace

std::string RenderDialogAsText(const DialogCore& core) {
    std::string out = "== " + core.GetText(-1) + " ==\n";
    std::string buttons;
    for (int i = 0; i < core.ControlCount(); ++i) {
        const ControlState& control = core.Control(i);
        switch (control.tmpl.kind) {
        case ControlKind::Static:
            if (LabelsNextEdit(core, i) || control.text.empty()) break;
            out += ShownText(control) + "\n";
            break;
        case ControlKind::Icon:
            break;
        case ControlKind::Edit:
            out += EditLabel(core, i) + ": [" + EditValue(control) + "]\n";
            break;
        case ControlKind::CheckBox:
            out += std::string(control.check == BST_CHECKED ? "[x] " : "[ ] ") + ShownText(control) + "\n";
            break;
        case ControlKind::Progress: {
            int span = std::max(1, control.upper - control.lower);
            int percent = std::max(0, std::min(100, (control.pos - control.lower) * 100 / span));
            int filled = percent * 30 / 100;
            out += "[" + std::string(static_cast<std::size_t>(filled), '#') +
                   std::string(static_cast<std::size_t>(30 - filled), '-') + "] " + std::to_string(percent) + "%\n";
            break;
        }
        case ControlKind::PushButton: {
            std::string shown = ShownText(control);
            if (!control.enabled) shown = "(" + shown + ")";
            else if (control.tmpl.defaultButton) shown = "<" + shown + ">";
            else shown = "[" + shown + "]";
            buttons += (buttons.empty() ? "" : "  ") + shown;
            break;
        }
        }
    }
    if (!buttons.empty()) out += buttons + "\n";
    return out;
}

std::string NormalisedAnswer(const std::string& line) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    const std::size_t last = line.find_last_not_of(" \t\r");
    return AsciiLower(std::string_view(line).substr(first, last - first + 1));
}

}  // namespace dbu::ui
