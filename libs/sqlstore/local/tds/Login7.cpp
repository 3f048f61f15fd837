/*
 * Decodes the client's login record and picks the protocol version to answer with. One cursor
 * walks the fixed part from start to end, and each text is described there by an offset and a
 * count that Field resolves against the whole payload. The reads must therefore stay in the
 * record's order, since skipping or swapping one would shift all that follow. Whatever breaks a
 * length or a range ends the parse with ProtocolError, so a returned LoginRequest is complete.
 */
#include "libs/sqlstore/local/tds/Login7.h"

#include "libs/sqlstore/local/tds/ByteReader.h"
#include "libs/sqlstore/local/tds/ProtocolError.h"
#include "libs/sqlstore/local/tds/Ucs2.h"

namespace sqlstore::local::tds {

namespace {

// 36 bytes of numbers and flags, nine offset and count pairs of 4 bytes (72), the 6-byte client id
// (78) and the SSPI pair (82).
constexpr std::size_t kFixedPart = 82;              // up to the SSPI field, which TDS 7.1 has too
constexpr std::uint8_t kIntegratedSecurity = 0x80;  // OptionFlags2
constexpr std::uint8_t kReadOnlyIntent = 0x20;      // TypeFlags
constexpr std::uint8_t kChangePassword = 0x01;      // OptionFlags3

// A text of the variable part: its offset and its count of UTF-16 units, both checked.
std::string_view Field(std::string_view payload, ByteReader& table, std::size_t units, const char* what) {
    // Takes the next 4 bytes of the table, so each call moves the cursor on to the next text. A
    // count of 5 at offset 90 means 10 bytes and needs a payload of at least 100.
    const std::uint16_t offset = table.U16(what);
    const std::uint16_t count = table.U16(what);
    if (count > units) throw ProtocolError(std::string("the login's ") + what + " is too long");
    const std::size_t bytes = static_cast<std::size_t>(count) * 2;
    if (count != 0 && static_cast<std::size_t>(offset) + bytes > payload.size())
        throw ProtocolError(std::string("the login's ") + what + " lies outside the message");
    // An empty text gives an empty view whatever its offset says. Other views point into the
    // payload and live only as long as it does.
    return count == 0 ? std::string_view() : payload.substr(offset, bytes);
}

}  // namespace

// Rounds down to the nearest version in the list: 0x730A0005 gives kTds73A. The tests must run
// from newest to oldest, or an older version would match first.
std::uint32_t AgreedTdsVersion(std::uint32_t requested) {
    if (requested >= kTds74) return kTds74;
    if (requested >= kTds73B) return kTds73B;
    if (requested >= kTds73A) return kTds73A;
    if (requested >= kTds72) return kTds72;
    return kTds71;
}

LoginRequest ParseLogin7(std::string_view payload) {
    ByteReader fixed(payload);
    LoginRequest login;
    const std::uint32_t length = fixed.U32("the login's length");
    // The record states its own size, which must equal the bytes received, neither more nor less.
    if (length != payload.size()) throw ProtocolError("the login's length does not match its message");
    login.tdsVersion = fixed.U32("the login's TDS version");
    if (login.tdsVersion < 0x71000000)
        throw ProtocolError("the client speaks a TDS version before 7.1, which this server does not");
    login.packetSize = fixed.U32("the login's packet size");
    fixed.Skip(4, "the login's client version");
    login.clientPid = fixed.U32("the login's process id");
    fixed.Skip(4, "the login's connection id");
    fixed.U8("the login's option flags");
    const std::uint8_t flags2 = fixed.U8("the login's option flags");
    const std::uint8_t typeFlags = fixed.U8("the login's type flags");
    const std::uint8_t flags3 = fixed.U8("the login's option flags");
    fixed.Skip(8, "the login's time zone and locale");
    login.integrated = (flags2 & kIntegratedSecurity) != 0;
    login.readOnlyIntent = (typeFlags & kReadOnlyIntent) != 0;
    login.changesPassword = (flags3 & kChangePassword) != 0;
    // Checked before the first text, so that the pairs read below all lie within the payload.
    if (payload.size() < kFixedPart) throw ProtocolError("the login is shorter than its fixed part");

    // the offsets count from the payload's start; every name is at most 128 characters
    login.hostName = Utf8FromUtf16Le(Field(payload, fixed, 128, "host name"));
    login.userName = Utf8FromUtf16Le(Field(payload, fixed, 128, "user name"));
    std::string obscured(Field(payload, fixed, 128, "password"));
    // the client swapped each byte's halves and XORed it with 0xA5
    for (char& ch : obscured) {
        // Undoes the client's two steps in reverse order, XOR first and then the swap. The letter
        // a is 0x61, sent as 0xB3: 0xB3 ^ 0xA5 is 0x16, and swapping the halves gives 0x61 again.
        const auto b = static_cast<std::uint8_t>(static_cast<std::uint8_t>(ch) ^ 0xA5);
        ch = static_cast<char>(static_cast<std::uint8_t>((b << 4) | (b >> 4)));
    }
    login.password = dbu::SecretString(Utf8FromUtf16Le(obscured));
    // The buffer was decoded in place and now holds the plain password, so it is overwritten once
    // the SecretString has been made.
    dbu::WipeString(obscured);
    login.appName = Utf8FromUtf16Le(Field(payload, fixed, 128, "application name"));
    login.serverName = Utf8FromUtf16Le(Field(payload, fixed, 128, "server name"));
    fixed.Skip(4, "the login's extension");  // feature extensions: none of them is used
    login.library = Utf8FromUtf16Le(Field(payload, fixed, 128, "interface library"));
    login.language = Utf8FromUtf16Le(Field(payload, fixed, 128, "language"));
    login.database = Utf8FromUtf16Le(Field(payload, fixed, 128, "database"));
    fixed.Skip(6, "the login's client id");
    const std::uint16_t sspiOffset = fixed.U16("the login's SSPI data");
    const std::uint16_t sspiLength = fixed.U16("the login's SSPI data");
    // SSPI data counts as a request for integrated login even when the option flag is clear. The
    // data itself is not kept, only its range is checked, and here the offset is checked for an
    // empty field too.
    if (sspiLength != 0) login.integrated = true;
    if (static_cast<std::size_t>(sspiOffset) + sspiLength > payload.size())
        throw ProtocolError("the login's SSPI data lies outside the message");
    return login;
}

}  // namespace sqlstore::local::tds
