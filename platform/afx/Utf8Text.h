#pragma once

#include <cstddef>
#include <string_view>

namespace dbu {

// Reads the code point at position and moves past it. False, with position moved one byte,
// where the bytes there are no valid UTF-8 (a stray continuation byte, an overlong form, a
// surrogate, a value past U+10FFFF, a sequence cut short).
bool NextUtf8CodePoint(std::string_view text, std::size_t& position, char32_t& codePoint);

// A C0 control, DEL, or a C1 control (U+0080 to U+009F).
bool IsControlCodePoint(char32_t codePoint);

}  // namespace dbu
