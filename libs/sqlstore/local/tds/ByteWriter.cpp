/*
 * Appends numbers and text to one growing byte string, splitting numbers by shifts so the host's
 * byte order plays no part. The counted strings are converted to UTF-16 and cut first, so the
 * count written ahead of them matches what follows.
 */
#include "libs/sqlstore/local/tds/ByteWriter.h"

#include "libs/sqlstore/local/tds/Ucs2.h"

namespace sqlstore::local::tds {

void ByteWriter::U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v & 0xFF));
    U8(static_cast<std::uint8_t>(v >> 8));
}

void ByteWriter::U16Be(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v >> 8));
    U8(static_cast<std::uint8_t>(v & 0xFF));
}

void ByteWriter::U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

void ByteWriter::U32Be(std::uint32_t v) {
    for (int i = 3; i >= 0; --i) U8(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

void ByteWriter::U64(std::uint64_t v) {
    U32(static_cast<std::uint32_t>(v & 0xFFFFFFFFu));
    U32(static_cast<std::uint32_t>(v >> 32));
}

void ByteWriter::Utf16(std::string_view text) {
    m_bytes += Utf16LeFromUtf8(text);
}

namespace {

// The text's UTF-16 units, at most limit of them (a cut pair is dropped whole).
std::string UnitsUpTo(std::string_view text, std::size_t limit) {
    std::string units = Utf16LeFromUtf8(text);
    if (units.size() > limit * 2) {
        units.resize(limit * 2);
        // In little-endian order the last byte is the high half of the last unit, and 0xD8 to 0xDB
        // there marks the first unit of a surrogate pair. With limit 255, 254 units followed by a
        // pair are cut to 255, then to 254.
        const auto last = static_cast<unsigned char>(units[units.size() - 1]);
        if (last >= 0xD8 && last <= 0xDB) units.resize(units.size() - 2);
    }
    return units;
}

}  // namespace

void ByteWriter::BVarchar(std::string_view text) {
    const std::string units = UnitsUpTo(text, 0xFF);
    // The count is in units, not bytes, so 255 units (510 bytes) still fit the one byte.
    U8(static_cast<std::uint8_t>(units.size() / 2));
    m_bytes += units;
}

void ByteWriter::UsVarchar(std::string_view text) {
    const std::string units = UnitsUpTo(text, 0xFFFF);
    U16(static_cast<std::uint16_t>(units.size() / 2));
    m_bytes += units;
}

// Both bytes must already have been written: this overwrites a placeholder and never grows the
// message.
void ByteWriter::PatchU16(std::size_t position, std::uint16_t v) {
    m_bytes[position] = static_cast<char>(v & 0xFF);
    m_bytes[position + 1] = static_cast<char>(v >> 8);
}

}  // namespace sqlstore::local::tds
