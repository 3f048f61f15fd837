#include "platform/afx/NoCase.h"

namespace dbu {

namespace {
unsigned char Lower(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}
}  // namespace

char AsciiLower(char c) {
    return static_cast<char>(Lower(c));
}

std::string AsciiLower(std::string_view text) {
    std::string result(text);
    for (char& ch : result) ch = static_cast<char>(Lower(ch));
    return result;
}

std::string AsciiUpper(std::string_view text) {
    std::string result(text);
    for (char& ch : result)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return result;
}

int CompareNoCase(std::string_view a, std::string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = Lower(a[i]);
        unsigned char y = Lower(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace dbu
