#include "libs/sqlstore/local/server/CaseFolding.h"

#include <unicode/uchar.h>

namespace sqlstore::local::server {
namespace {

// A stray byte is kept apart from every character: above the last code point.
constexpr char32_t kStrayByte = 0x110000;

bool IsContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

char32_t AsciiFolded(char32_t c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

void Append(std::string& text, char32_t c)
{
    if (c >= kStrayByte) {
        text += static_cast<char>(c - kStrayByte);
    } else if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

template <typename Map>
std::string Mapped(std::string_view text, Map map)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = NextCharacter(text, at);
        Append(result, c >= kStrayByte ? c : map(c));
    }
    return result;
}

}  // namespace

char32_t NextCharacter(std::string_view text, std::size_t& at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    bool whole = length != 0 && at + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k)
        whole = IsContinuation(text[at + k]);
    if (!whole) {
        ++at;
        return kStrayByte + lead;
    }
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    at += length;
    return c;
}

char32_t FoldedCase(char32_t character)
{
    if (character < 0x80)
        return AsciiFolded(character);
    if (character >= kStrayByte)
        return character;
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(character), U_FOLD_CASE_DEFAULT));
}

int CompareFolded(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t x;
        char32_t y;
        if (static_cast<unsigned char>(a[i]) < 0x80 && static_cast<unsigned char>(b[j]) < 0x80) {
            x = AsciiFolded(static_cast<unsigned char>(a[i++]));
            y = AsciiFolded(static_cast<unsigned char>(b[j++]));
        } else {
            x = FoldedCase(NextCharacter(a, i));
            y = FoldedCase(NextCharacter(b, j));
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

std::string UpperCase(std::string_view text)
{
    return Mapped(text, [](char32_t c) { return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))); });
}

std::string LowerCase(std::string_view text)
{
    return Mapped(text, [](char32_t c) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))); });
}

}  // namespace sqlstore::local::server
