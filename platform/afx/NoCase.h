#pragma once

#include <string>
#include <string_view>

namespace dbu {

// ASCII case-insensitive comparison of byte texts: <0, 0 or >0. Bytes above 127
// compare as they are; no locale takes part.
int CompareNoCase(std::string_view a, std::string_view b);

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    return CompareNoCase(a, b) == 0;
}

// The text in one case, ASCII letters only; no locale takes part.
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);
char AsciiLower(char c);

// An ordering for maps keyed by names that ignore case.
struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return CompareNoCase(a, b) < 0; }
};

}  // namespace dbu
