/*
 * Walks the text byte by byte, copying whole UTF-8 characters and dropping stray and control
 * bytes, until the next character would pass the byte limit.
 */
#include "libs/sqlstore/local/tsql/errors/MessageText.h"

namespace sqlstore::local::tsql::errors {

std::string MessageText(std::string_view text, std::size_t maxBytes) {
    std::string result;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        // A character cut off by the end of the text counts as broken too, which keeps text[i + k]
        // below in range.
        bool whole = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (!whole) {
            ++i;  // a stray byte: not part of any character
            continue;
        }
        if (length == 1 && (lead < 0x20 || lead == 0x7F)) {
            ++i;
            continue;
        }
        // Stops at the first character that does not fit: with maxBytes 4, "abc" and a two-byte
        // character give "abc".
        if (result.size() + length > maxBytes) break;
        result.append(text.substr(i, length));
        i += length;
    }
    return result;
}

}  // namespace sqlstore::local::tsql::errors
