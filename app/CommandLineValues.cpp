#include "app/CommandLineValues.h"

#include <cctype>
#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/afx/CException.h"
#include "platform/afx/Utf8Text.h"

namespace {

[[noreturn]] void Refuse(const CString& message) {
    throw new CTextException(message);
}

}  // namespace

void CheckTextKeyValue(const char* key, const CString& value) {
    const std::string_view text = value.str();
    for (std::size_t position = 0; position < text.size();) {
        char32_t codePoint = 0;
        CString message;
        if (!dbu::NextUtf8CodePoint(text, position, codePoint)) {
            message.Format("The value of the key %s is not UTF-8 text: give it as UTF-8. Nothing was changed.", key);
            Refuse(message);
        }
        if (dbu::IsControlCodePoint(codePoint)) {
            message.Format(
                "The value of the key %s holds a control character (a tab, a line end, an escape or "
                "another one): give it as plain text. Nothing was changed.",
                key);
            Refuse(message);
        }
    }
}

long CountColumnCharacters(const CString& text) {
    const std::string_view bytes = text.str();
    long units = 0;
    for (std::size_t position = 0; position < bytes.size();) {
        char32_t codePoint = 0;
        dbu::NextUtf8CodePoint(bytes, position, codePoint);
        units += codePoint >= 0x10000 ? 2 : 1;
    }
    return units;
}

int ParseTargetBuild(const CString& text) {
    // As atoi reads it: blanks, a sign, the digits that follow; the rest is passed over.
    const std::string_view value = text.str();
    std::size_t i = 0;
    while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i])) != 0) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])) != 0; ++i)
        if (magnitude <= kLargest) magnitude = magnitude * 10 + (value[i] - '0');
    if (magnitude == 0) return 0;
    if (negative || magnitude > kLargest) {
        CString message;
        message.Format(
            "The key Build gives %s: a target build is a whole number from 1 to 2147483647 (0, or no "
            "number, stands for this program's build). Nothing was changed.",
            negative ? "a build below 1" : "a build past 2147483647");
        Refuse(message);
    }
    return static_cast<int>(magnitude);
}
