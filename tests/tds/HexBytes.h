#pragma once

#include <cctype>
#include <string>
#include <string_view>

// Bytes written as hex pairs, blanks between them ignored: "FD 10 00" is three bytes.
namespace tdstest {

inline std::string Bytes(std::string_view hex) {
    std::string out;
    int high = -1;
    for (const char ch : hex) {
        if (std::isspace(static_cast<unsigned char>(ch))) continue;
        const int nibble = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : std::toupper(ch) - 'A' + 10;
        if (high < 0) {
            high = nibble;
        } else {
            out += static_cast<char>(high * 16 + nibble);
            high = -1;
        }
    }
    return out;
}

inline std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace tdstest
