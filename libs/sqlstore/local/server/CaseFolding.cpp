/*
 * Compares and converts UTF-8 text without regard to locale, decoding one character at a time and
 * mapping it to exactly one other. ASCII is folded by arithmetic and the rest by ICU. Values from
 * kStrayByte up bypass the mapping and stay as they are.
 */
#include "libs/sqlstore/local/server/CaseFolding.h"

#include <unicode/uchar.h>

namespace sqlstore::local::server {
namespace {

char32_t AsciiFolded(char32_t c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

template <typename Map>
std::string Mapped(std::string_view text, Map map) {
    std::string result;
    result.reserve(text.size());
    // The loop has no step of its own: NextCharacter moves at past the character it reads.
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = NextCharacter(text, at);
        AppendCharacter(result, c >= kStrayByte ? c : map(c));
    }
    return result;
}

}  // namespace

char32_t FoldedCase(char32_t character) {
    if (character < 0x80) return AsciiFolded(character);
    if (character >= kStrayByte) return character;
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(character), U_FOLD_CASE_DEFAULT));
}

int CompareFolded(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t x;
        char32_t y;
        // In UTF-8 a byte below 0x80 is a whole character, so two such bytes need no decoding. If
        // either is higher, both sides are decoded.
        if (static_cast<unsigned char>(a[i]) < 0x80 && static_cast<unsigned char>(b[j]) < 0x80) {
            x = AsciiFolded(static_cast<unsigned char>(a[i++]));
            y = AsciiFolded(static_cast<unsigned char>(b[j++]));
        } else {
            x = FoldedCase(NextCharacter(a, i));
            y = FoldedCase(NextCharacter(b, j));
        }
        if (x != y) return x < y ? -1 : 1;
    }
    // Everything compared so far was equal, so the text with characters left sorts later: "ab"
    // after "A". If both are used up, they are equal.
    if (i < a.size()) return 1;
    return j < b.size() ? -1 : 0;
}

std::string UpperCase(std::string_view text) {
    return Mapped(text, [](char32_t c) { return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))); });
}

std::string LowerCase(std::string_view text) {
    return Mapped(text, [](char32_t c) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))); });
}

}  // namespace sqlstore::local::server
