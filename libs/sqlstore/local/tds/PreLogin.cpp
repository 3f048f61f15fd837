/*
 * Reads and writes the pre-login message, which is a table of options followed by their data. Each
 * table entry takes 5 bytes: a token, then a big-endian offset and length, with offsets counted
 * from the start of the payload. The parser goes through the entries up to the terminator and
 * keeps encryption, MARS and instance. The response is built the other way round, from a list of
 * entries whose sizes give the offsets.
 */
#include "libs/sqlstore/local/tds/PreLogin.h"

#include <vector>

#include "libs/sqlstore/local/tds/ByteReader.h"
#include "libs/sqlstore/local/tds/ByteWriter.h"
#include "libs/sqlstore/local/tds/ProtocolError.h"

namespace sqlstore::local::tds {

namespace {

enum Option : std::uint8_t {
    kVersion = 0,
    kEncryption = 1,
    kInstance = 2,
    kThreadId = 3,
    kMars = 4,
    kTerminator = 0xFF,
};

}  // namespace

PreLoginRequest ParsePreLogin(std::string_view payload) {
    PreLoginRequest request;
    ByteReader table(payload);
    std::size_t options = 0;
    for (;;) {
        const std::uint8_t token = table.U8("the pre-login option table");
        if (token == kTerminator) break;
        // The table ends only at its terminator, so the count bounds how many entries one message
        // can make the loop handle.
        if (++options > 64) throw ProtocolError("the pre-login holds too many options");
        const std::uint16_t offset = table.U16Be("a pre-login option");
        const std::uint16_t length = table.U16Be("a pre-login option");
        // Checked for every option, the ignored ones too, and before the data is cut out of the
        // payload.
        if (static_cast<std::size_t>(offset) + length > payload.size())
            throw ProtocolError("a pre-login option points past the message");
        const std::string_view data = payload.substr(offset, length);
        switch (token) {
            case kEncryption:
                if (length != 1) throw ProtocolError("the pre-login's encryption option is not one byte");
                // Values 0 to 3 are the enumerators of Encryption, so the cast below gives a named
                // one. The comparison is unsigned, so a byte such as 0x80 does not pass as a
                // negative number.
                if (static_cast<std::uint8_t>(data[0]) > 3)
                    throw ProtocolError("the pre-login asks for an unknown encryption");
                request.encryption = static_cast<Encryption>(data[0]);
                break;
            case kMars:
                // An option without data means no MARS. If an option comes twice, the later one
                // counts.
                request.mars = length >= 1 && data[0] != 0;
                break;
            case kInstance:
                // Ends at the first NUL; without one, find returns npos and substr takes all the
                // data.
                request.instance = std::string(data.substr(0, data.find('\0')));
                break;
            default:
                break;  // version, thread id, trace id, federated authentication: nothing to keep
        }
    }
    return request;
}

std::string PreLoginResponse(int major, int minor, int build, Encryption encryption) {
    struct Entry {
        std::uint8_t token;
        std::string data;
    };
    ByteWriter version;
    version.U8(static_cast<std::uint8_t>(major));
    version.U8(static_cast<std::uint8_t>(minor));
    version.U16Be(static_cast<std::uint16_t>(build));
    version.U16(0);  // sub-build
    const std::vector<Entry> entries = {{kVersion, version.Take()},
                                        {kEncryption, std::string(1, static_cast<char>(encryption))},
                                        {kInstance, std::string(1, '\0')},
                                        {kThreadId, {}},
                                        {kMars, std::string(1, '\0')}};
    ByteWriter out;
    // Five entries of 5 bytes and the terminator put the first data at 26. The 6-byte version
    // moves encryption to 32, instance to 33 and the thread id to 34; that one is empty, so MARS
    // is at 34 too, and the whole answer has 35 bytes.
    auto offset = static_cast<std::uint16_t>(entries.size() * 5 + 1);
    for (const Entry& entry : entries) {
        out.U8(entry.token);
        out.U16Be(offset);
        out.U16Be(static_cast<std::uint16_t>(entry.data.size()));
        offset = static_cast<std::uint16_t>(offset + entry.data.size());
    }
    out.U8(kTerminator);
    // The data must follow in the order of the table, as the offsets were added up in that order.
    for (const Entry& entry : entries) out.Bytes(entry.data);
    return out.Take();
}

}  // namespace sqlstore::local::tds
