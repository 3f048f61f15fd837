#include "libs/sqlstore/local/tds/Ucs2.h"

#include <array>
#include <cstdint>

#include "libs/sqlstore/local/server/CodePage1252.h"
#include "libs/sqlstore/local/server/Utf8.h"
#include "libs/sqlstore/local/tds/ProtocolError.h"

namespace sqlstore::local::tds {

namespace {

// The next code point of UTF-8 text; a byte that starts no valid sequence is read as Latin-1.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    const char32_t character = server::NextCharacter(text, i);
    return character >= server::kStrayByte ? character - server::kStrayByte : character;
}

void AppendUnit(std::string& out, std::uint16_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

}  // namespace

std::string Utf8FromUtf16Le(std::string_view bytes) {
    if (bytes.size() % 2 != 0) throw ProtocolError("a UTF-16 text has an odd number of bytes");
    std::string out;
    out.reserve(bytes.size() / 2);
    const auto unit = [&](std::size_t k) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[k]) |
                                          (static_cast<unsigned char>(bytes[k + 1]) << 8));
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const std::uint16_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 2 >= bytes.size()) throw ProtocolError("a UTF-16 text ends inside a surrogate pair");
            const std::uint16_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) throw ProtocolError("a UTF-16 text holds a lone surrogate");
            server::AppendCharacter(out, 0x10000 + ((static_cast<char32_t>(u - 0xD800) << 10) | (low - 0xDC00)));
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            throw ProtocolError("a UTF-16 text holds a lone surrogate");
        } else {
            server::AppendCharacter(out, u);
        }
    }
    return out;
}

std::string Utf16LeFromUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = NextCodePoint(text, i);
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            AppendUnit(out, static_cast<std::uint16_t>(0xD800 + (v >> 10)));
            AppendUnit(out, static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            AppendUnit(out, static_cast<std::uint16_t>(cp));
        }
    }
    return out;
}

std::size_t Utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) units += NextCodePoint(text, i) >= 0x10000 ? 2 : 1;
    return units;
}

std::string Cp1252FromUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        out += static_cast<char>(server::ToCodePage1252(NextCodePoint(text, i)).value_or('?'));
    }
    return out;
}

std::string Utf8FromCp1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) server::AppendCharacter(out, server::FromCodePage1252(static_cast<unsigned char>(ch)));
    return out;
}

}  // namespace sqlstore::local::tds
