/*
 * Converts single characters between code page 1252 and Unicode. One table, indexed by the byte
 * less 0x80, serves both directions: decoding looks a byte up, encoding searches for the
 * character.
 */
#include "libs/sqlstore/local/server/CodePage1252.h"

#include <array>

namespace sqlstore::local::server {

namespace {

constexpr std::array<char32_t, 32> kHigh = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                            0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

}  // namespace

char32_t FromCodePage1252(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
}

std::optional<unsigned char> ToCodePage1252(char32_t character) {
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) return static_cast<unsigned char>(character);
    // U+20AC is found at index 0 and gives 0x80. U+0081 stands in the table as itself, but U+0080
    // is not there and gives nullopt.
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == character) return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

}  // namespace sqlstore::local::server
