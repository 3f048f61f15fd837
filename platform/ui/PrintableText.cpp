#include "platform/ui/PrintableText.h"

#include "platform/afx/Utf8Text.h"

namespace dbu::ui {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendByteEscape(std::string& out, unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

}  // namespace

std::string PrintableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\t') {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += '\n';
            i += 2;
            continue;
        }
        const std::size_t start = i;
        char32_t codePoint = 0;
        if (!NextUtf8CodePoint(text, i, codePoint)) {
            AppendByteEscape(out, c);
        } else if (codePoint < 0x80 && IsControlCodePoint(codePoint)) {
            AppendByteEscape(out, c);
        } else if (IsControlCodePoint(codePoint)) {
            // A C1 control, U+0080 to U+009F: a terminal may act on it as on ESC [.
            out += "\\u00";
            out += kHex[codePoint >> 4];
            out += kHex[codePoint & 0xF];
        } else {
            out.append(text.substr(start, i - start));
        }
    }
    return out;
}

}  // namespace dbu::ui
