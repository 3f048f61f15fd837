#include "tools/schemagen/ScriptText.h"

#include <sstream>

namespace dbu::schemagen {

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool HoldsSeparatorWord(const std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if ((text[i] != 'G' && text[i] != 'g') || (text[i + 1] != 'O' && text[i + 1] != 'o')) continue;
        const bool letterBefore = i > 0 && IsLetter(text[i - 1]);
        const bool letterAfter = i + 2 < text.size() && IsLetter(text[i + 2]);
        if (!letterBefore && !letterAfter) return true;
    }
    return false;
}

std::string CommentFault(const std::string& text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 126 || (byte < 32 && c != '\t')) return "holds a character outside printable ASCII";
        if (c == '\'') return "holds an apostrophe";
        if (c == '"') return "holds a double quote";
    }
    if (HoldsSeparatorWord(text)) return "holds the separator word";
    return {};
}

std::string CommentLines(const std::string& text, std::size_t width) {
    std::istringstream in(text);
    std::string out, line;
    for (std::string word; in >> word;) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + kLineEnd;
            line.clear();
        }
        line += line.empty() ? "-- " + word : " " + word;
    }
    if (!line.empty()) out += line + kLineEnd;
    return out;
}

}  // namespace dbu::schemagen
