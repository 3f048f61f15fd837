#include "plan/PlaceholderValue.h"

bool IsAllowedPlaceholderValue(const CString& value) {
    char previous = '\0';
    for (char ch : value.str()) {
        const unsigned char byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F) return false;
        if (ch == '\'' || ch == '"' || ch == '[' || ch == ']' || ch == '\\') return false;
        if (ch == '{' && previous == '{') return false;
        previous = ch;
    }
    return true;
}
