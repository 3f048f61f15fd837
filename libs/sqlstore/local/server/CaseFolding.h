#pragma once

#include <string>
#include <string_view>

#include "libs/sqlstore/local/server/Utf8.h"

namespace sqlstore::local::server {

// Letter case beyond ASCII, one character to one, as the server's case-insensitive collations
// and its UPPER and LOWER treat it (Ä and ä are one letter; ß stays ß). No locale takes part.
// Texts are UTF-8 (Utf8.h).

char32_t FoldedCase(char32_t character);

// <0, 0, >0: the texts compared character by character, case folded, in code point order.
int CompareFolded(std::string_view a, std::string_view b);

std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

}  // namespace sqlstore::local::server
