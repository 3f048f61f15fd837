#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sqlstore::local::tds {

// Reads a message's bytes in TDS's orders; reading past the end throws ProtocolError naming
// what was being read.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : m_bytes(bytes) {}

    std::uint8_t U8(const char* what);
    std::uint16_t U16(const char* what);  // little-endian
    std::uint16_t U16Be(const char* what);
    std::uint32_t U32(const char* what);
    std::uint32_t U32Be(const char* what);
    std::uint64_t U64(const char* what);
    std::string_view Bytes(std::size_t count, const char* what);
    // UTF-16LE of that many characters (code units), as UTF-8.
    std::string Utf16(std::size_t units, const char* what);
    // B_VARCHAR (a byte of length) and US_VARCHAR (two bytes), UTF-16LE.
    std::string BVarchar(const char* what) { return Utf16(U8(what), what); }
    std::string UsVarchar(const char* what) { return Utf16(U16(what), what); }
    void Skip(std::size_t count, const char* what) { Bytes(count, what); }

    std::size_t Position() const { return m_position; }
    std::size_t Remaining() const { return m_bytes.size() - m_position; }
    bool AtEnd() const { return m_position == m_bytes.size(); }

private:
    std::string_view m_bytes;
    std::size_t m_position = 0;
};

}  // namespace sqlstore::local::tds
