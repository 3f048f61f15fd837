#pragma once

#include <optional>

namespace sqlstore::local::server {

// Code page 1252, which char and varchar hold: its bytes 0x80..0x9F are other characters
// than Latin-1's; the five it leaves unassigned stand for themselves.
char32_t FromCodePage1252(unsigned char byte);
// The byte of the character in code page 1252; nullopt when the page has none for it.
std::optional<unsigned char> ToCodePage1252(char32_t character);

}  // namespace sqlstore::local::server
