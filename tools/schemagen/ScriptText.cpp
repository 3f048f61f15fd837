#include "tools/schemagen/ScriptText.h"

#include <sstream>

#include "plan/SplitScriptBatches.h"

namespace dbu::schemagen {

bool HoldsSeparatorWord(const std::string& text) {
    // The upgrader's own splitter decides: more than one batch means a separator.
    CArray<CString, const char*> batches;
    SplitScriptBatches(text.c_str(), batches);
    return batches.GetSize() > 1;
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
