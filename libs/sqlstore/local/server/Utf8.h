#pragma once

#include <string>
#include <string_view>

namespace sqlstore::local::server {

// UTF-8 as the engine reads and writes it: a byte that starts no whole character stands for
// itself, as kStrayByte plus the byte, above every code point.
inline constexpr char32_t kStrayByte = 0x110000;

// The character at `at`, which moves past it.
char32_t NextCharacter(std::string_view text, std::size_t& at);

// The character's UTF-8 bytes (a stray byte as itself) at the end of text.
void AppendCharacter(std::string& text, char32_t character);

}  // namespace sqlstore::local::server
