#include "platform/ui/console/ConsoleDialogText.h"

#include <algorithm>
#include <vector>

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
                if (!control.enabled)
                    shown = "(" + shown + ")";
                else if (control.tmpl.defaultButton)
                    shown = "<" + shown + ">";
                else
                    shown = "[" + shown + "]";
                buttons += (buttons.empty() ? "" : "  ") + shown;
                break;
            }
        }
    }
    if (!buttons.empty()) out += buttons + "\n";
    return out;
}

namespace {

bool StartsCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// The columns of one line of text that starts at column `at`.
int LineColumns(std::string_view line, int at = 0) {
    int column = at;
    for (char byte : line) {
        if (byte == '\t')
            column = (column / 8 + 1) * 8;
        else if (StartsCharacter(byte))
            ++column;
    }
    return column - at;
}

// A word wider than the line, cut into pieces of at most columns characters.
std::vector<std::string> CutWord(std::string_view word, int columns) {
    std::vector<std::string> pieces(1);
    int width = 0;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (StartsCharacter(word[i]) && width == columns) {
            pieces.emplace_back();
            width = 0;
        }
        if (StartsCharacter(word[i])) ++width;
        pieces.back() += word[i];
    }
    return pieces;
}

void WrapLine(std::string_view line, int columns, std::string& out) {
    if (LineColumns(line) <= columns) {
        out.append(line);
        return;
    }
    // The words, each with the blanks before it; the line's own indent stays with the first.
    struct Word {
        std::string blanks;
        std::string text;
    };
    std::vector<Word> words;
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t start = line.find_first_not_of(' ', at);
        if (start == std::string_view::npos) break;
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        words.push_back({std::string(line.substr(at, start - at)), std::string(line.substr(start, end - start))});
        at = end;
    }
    std::vector<Word> current;
    auto width = [](const std::vector<Word>& run) {
        std::string text;
        for (std::size_t i = 0; i < run.size(); ++i) text += (i == 0 ? std::string() : run[i].blanks) + run[i].text;
        return LineColumns(text);
    };
    auto emit = [&](std::vector<Word>& run) {
        for (std::size_t i = 0; i < run.size(); ++i) out += (i == 0 ? std::string() : run[i].blanks) + run[i].text;
        out += '\n';
        run.clear();
    };
    bool first = true;
    for (Word& word : words) {
        if (first) {
            word.text = word.blanks + word.text;  // the indent
            first = false;
        }
        std::vector<Word> tried = current;
        tried.push_back(word);
        if (width(tried) <= columns) {
            current = std::move(tried);
            continue;
        }
        if (!current.empty()) {
            // Rather after the last choice that is whole: the one begun goes on with this word.
            std::size_t choice = current.size() - 1;
            while (choice > 0 && current[choice].blanks.size() < 2) --choice;
            std::vector<Word> tail(current.begin() + static_cast<std::ptrdiff_t>(choice), current.end());
            tail.push_back(word);
            if (choice > 0 && word.blanks.size() < 2 && width(tail) <= columns) {
                current.resize(choice);
                emit(current);
                current = std::move(tail);
                continue;
            }
            emit(current);
        }
        if (LineColumns(word.text) <= columns) {
            current.push_back(word);
            continue;
        }
        std::vector<std::string> pieces = CutWord(word.text, columns);
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i) out += pieces[i] + "\n";
        current.push_back({std::string(), pieces.back()});
    }
    for (std::size_t i = 0; i < current.size(); ++i)
        out += (i == 0 ? std::string() : current[i].blanks) + current[i].text;
    // Blanks that end the line (a prompt's) stay where they fit.
    std::size_t trailing = line.size() - line.find_last_not_of(' ') - 1;
    if (!current.empty() && trailing > 0 && line.find_last_not_of(' ') != std::string_view::npos &&
        LineColumns(out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1)) +
                static_cast<int>(trailing) <=
            columns)
        out.append(trailing, ' ');
}

}  // namespace

int TextColumns(std::string_view text) {
    int widest = 0;
    std::size_t at = 0;
    for (;;) {
        std::size_t end = text.find('\n', at);
        widest = std::max(
            widest, LineColumns(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at)));
        if (end == std::string_view::npos) return widest;
        at = end + 1;
    }
}

std::string WrapToColumns(std::string_view text, int columns) {
    if (columns <= 0) return std::string(text);
    std::string out;
    std::size_t at = 0;
    for (;;) {
        std::size_t end = text.find('\n', at);
        WrapLine(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at), columns, out);
        if (end == std::string_view::npos) return out;
        out += '\n';
        at = end + 1;
    }
}

std::string NormalisedAnswer(const std::string& line) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    const std::size_t last = line.find_last_not_of(" \t\r");
    return AsciiLower(std::string_view(line).substr(first, last - first + 1));
}

}  // namespace dbu::ui
