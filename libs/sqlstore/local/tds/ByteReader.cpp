/*
 * Walks a message from front to back, with each read going through Bytes, the one place that
 * checks the length and moves the position. The number readers assemble their value from the bytes
 * it returns, so the result does not depend on the host's byte order.
 */
#include "libs/sqlstore/local/tds/ByteReader.h"

#include "libs/sqlstore/local/tds/ProtocolError.h"
#include "libs/sqlstore/local/tds/Ucs2.h"

namespace sqlstore::local::tds {

std::string_view ByteReader::Bytes(std::size_t count, const char* what) {
    // Comparing with what remains, rather than adding count to the position, cannot overflow. A
    // throw leaves the position where it was.
    if (count > Remaining()) throw ProtocolError(std::string("the message ends inside ") + what);
    const std::string_view part = m_bytes.substr(m_position, count);
    m_position += count;
    // The view points into the message itself, so it is valid only as long as those bytes are.
    return part;
}

std::uint8_t ByteReader::U8(const char* what) {
    return static_cast<std::uint8_t>(Bytes(1, what)[0]);
}

std::uint16_t ByteReader::U16(const char* what) {
    const std::string_view b = Bytes(2, what);
    // Where char is signed, a byte such as 0xFF would widen to -1 and spoil the other half without
    // the cast.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[0]) | (static_cast<unsigned char>(b[1]) << 8));
}

std::uint16_t ByteReader::U16Be(const char* what) {
    const std::string_view b = Bytes(2, what);
    return static_cast<std::uint16_t>((static_cast<unsigned char>(b[0]) << 8) | static_cast<unsigned char>(b[1]));
}

std::uint32_t ByteReader::U32(const char* what) {
    const std::string_view b = Bytes(4, what);
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
    return v;
}

std::uint32_t ByteReader::U32Be(const char* what) {
    const std::string_view b = Bytes(4, what);
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[i]);
    return v;
}

std::uint64_t ByteReader::U64(const char* what) {
    // Two statements fix the order of the reads; the low half comes first on the wire.
    const std::uint64_t low = U32(what);
    const std::uint64_t high = U32(what);
    return (high << 32) | low;
}

std::string ByteReader::Utf16(std::size_t units, const char* what) {
    return Utf8FromUtf16Le(Bytes(units * 2, what));
}

}  // namespace sqlstore::local::tds
