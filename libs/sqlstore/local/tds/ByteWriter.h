#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sqlstore::local::tds {

// Builds a message's bytes in TDS's orders.
class ByteWriter {
public:
    void U8(std::uint8_t v) { m_bytes += static_cast<char>(v); }
    void U16(std::uint16_t v);  // little-endian
    void U16Be(std::uint16_t v);
    void U32(std::uint32_t v);
    void U32Be(std::uint32_t v);
    void U64(std::uint64_t v);
    void Bytes(std::string_view bytes) { m_bytes.append(bytes); }
    // UTF-8 text as UTF-16LE, without a length.
    void Utf16(std::string_view text);
    // B_VARCHAR and US_VARCHAR: the count of UTF-16 units, then the text (cut to fit the count).
    void BVarchar(std::string_view text);
    void UsVarchar(std::string_view text);
    // Writes a little-endian USHORT at an earlier position (a token's length once known).
    void PatchU16(std::size_t position, std::uint16_t v);

    std::size_t Size() const { return m_bytes.size(); }
    const std::string& Data() const { return m_bytes; }
    std::string Take() { return std::move(m_bytes); }
    void Clear() { m_bytes.clear(); }

private:
    std::string m_bytes;
};

}  // namespace sqlstore::local::tds
