#pragma once

#include <cstdint>
#include <string>

#include "libs/sqlstore/local/tds/ByteWriter.h"
#include "libs/sqlstore/local/tds/Ucs2.h"

// A LOGIN7 payload as a client writes it, for the tests of the login reader.
namespace tdstest {

struct LoginFields {
    std::uint32_t tdsVersion = 0x74000004;
    std::uint32_t packetSize = 4096;
    std::uint8_t optionFlags2 = 0;
    std::string host = "host", user = "u", password = "pw", app = "app", server = "srv", library = "lib", language = "",
                database = "db";
};

inline std::string Login7(const LoginFields& f) {
    using sqlstore::local::tds::ByteWriter;
    using sqlstore::local::tds::Utf16LeFromUtf8;
    std::string obscured = Utf16LeFromUtf8(f.password);
    for (char& ch : obscured) {
        const auto b = static_cast<std::uint8_t>(ch);
        ch = static_cast<char>(static_cast<std::uint8_t>(((b << 4) | (b >> 4)) ^ 0xA5));
    }
    const std::string texts[] = {Utf16LeFromUtf8(f.host),    Utf16LeFromUtf8(f.user),     obscured,
                                 Utf16LeFromUtf8(f.app),     Utf16LeFromUtf8(f.server),   std::string(),
                                 Utf16LeFromUtf8(f.library), Utf16LeFromUtf8(f.language), Utf16LeFromUtf8(f.database)};
    std::string variable;
    ByteWriter offsets;
    std::uint16_t at = 94;
    for (const std::string& text : texts) {
        offsets.U16(at);
        offsets.U16(static_cast<std::uint16_t>(text.size() / 2));
        variable += text;
        at = static_cast<std::uint16_t>(at + text.size());
    }
    ByteWriter out;
    out.U32(static_cast<std::uint32_t>(94 + variable.size()));
    out.U32(f.tdsVersion);
    out.U32(f.packetSize);
    out.U32(7);     // client version
    out.U32(1234);  // pid
    out.U32(0);     // connection id
    out.U8(0xE0);
    out.U8(f.optionFlags2);
    out.U8(0);
    out.U8(0);
    out.U32(0);
    out.U32(0x409);
    out.Bytes(offsets.Data());
    out.Bytes(std::string(6, '\0'));  // client id
    out.U16(at);                      // SSPI: none
    out.U16(0);
    out.U16(at);  // attach file
    out.U16(0);
    out.U16(at);  // change password
    out.U16(0);
    out.U32(0);  // long SSPI
    out.Bytes(variable);
    return out.Take();
}

}  // namespace tdstest
