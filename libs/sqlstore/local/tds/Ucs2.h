#pragma once

#include <string>
#include <string_view>

namespace sqlstore::local::tds {

// TDS carries text as UTF-16 little-endian; the engine holds UTF-8.
// Throws ProtocolError for an odd byte count or a lone surrogate.
std::string Utf8FromUtf16Le(std::string_view bytes);
// Text the engine holds that is not valid UTF-8 keeps its bytes as Latin-1 characters.
std::string Utf16LeFromUtf8(std::string_view text);
// The characters of UTF-8 text as UTF-16 code units: what a US_VARCHAR counts.
std::size_t Utf16Length(std::string_view text);

// varchar on the wire: code page 1252 of the collation the server announces. A character
// outside it becomes '?', as SQL Server converts it.
std::string Cp1252FromUtf8(std::string_view text);
std::string Utf8FromCp1252(std::string_view bytes);

}  // namespace sqlstore::local::tds
