/*
 * Decodes UTF-8 one character at a time and encodes it back, without ever rejecting input. A byte
 * that cannot be decoded becomes a value at or above kStrayByte, which AppendCharacter turns back
 * into that same byte.
 */
#include "libs/sqlstore/local/server/Utf8.h"

namespace sqlstore::local::server {
namespace {

bool IsContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

// The caller must keep at below text.size(), since the lead byte is read unchecked.
char32_t NextCharacter(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes. A continuation byte
    // in lead position gets 0.
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    bool whole = length != 0 && at + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) whole = IsContinuation(text[at + k]);
    if (!whole) {
        // Only the lead is consumed, so the bytes after it are decoded afresh by the next call.
        ++at;
        return kStrayByte + lead;
    }
    // The lead's payload bits come first, then six from each continuation byte: C3 A9 gives 3,
    // then (3 << 6) | 0x29 = 0xE9.
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    at += length;
    return c;
}

void AppendCharacter(std::string& text, char32_t c) {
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

}  // namespace sqlstore::local::server
