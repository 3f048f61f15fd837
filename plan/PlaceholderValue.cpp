#include "plan/PlaceholderValue.h"

#include "interfaces/apputil/apputil.h"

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

void CheckPlaceholderValue(const CString& value, const char* setting) {
    if (IsAllowedPlaceholderValue(value)) return;
    CString message;
    message.Format(
        "The data-source setting '%s' holds a character that cannot be used in it: an apostrophe, "
        "a double quote, a square bracket, \"{{\", a backslash or a control character.\n"
        "Change the setting in DataSources.xml.",
        setting);
    throw new apputil::Exception(message);
}
