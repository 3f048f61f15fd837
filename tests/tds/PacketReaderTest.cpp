// Requests as packets: bytes in, whole messages or the reason the connection ends out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/sqlstore/local/tds/Packet.h"
#include "libs/sqlstore/local/tds/ProtocolError.h"
#include "tests/tds/HexBytes.h"

namespace {

using sqlstore::local::tds::ByteSource;
using sqlstore::local::tds::PacketReader;
using sqlstore::local::tds::PacketWriter;
using sqlstore::local::tds::ProtocolError;
using tdstest::Bytes;
using tdstest::Hex;

// The bytes in pieces of at most `piece`, as a socket may hand them over.
ByteSource FromBytes(std::string bytes, std::size_t piece) {
    auto data = std::make_shared<std::string>(std::move(bytes));
    auto at = std::make_shared<std::size_t>(0);
    return [data, at, piece](char* buffer, std::size_t size) {
        const std::size_t n = std::min({size, piece, data->size() - *at});
        data->copy(buffer, n, *at);
        *at += n;
        return n;
    };
}

// "type:payload-hex" per message, or "error: ..." where the reader stopped.
std::string Read(const std::string& bytes, std::size_t cap = 1024, std::size_t piece = 3) {
    PacketReader reader(FromBytes(bytes, piece), cap);
    reader.SetPacketSize(512);
    std::string out;
    try {
        while (const auto message = reader.Next())
            out += std::to_string(static_cast<int>(message->type)) + ":" + Hex(message->payload) + ";";
    } catch (const ProtocolError& error) {
        out += std::string("error: ") + error.what();
    }
    return out;
}

TEST(PacketReader, JoinsPacketsIntoMessagesAndStopsAtWhatIsNoTds) {
    struct Case {
        const char* name;
        const char* bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"one packet", "01 01 00 0A 00 00 01 00 41 00", "1:41 00;"},
        {"two packets, one message", "01 00 00 09 00 00 01 00 41  01 01 00 09 00 00 02 00 42", "1:41 42;"},
        {"two messages", "01 01 00 09 00 00 01 00 41  03 01 00 09 00 00 01 00 42", "1:41;3:42;"},
        {"an empty payload", "06 01 00 08 00 00 01 00", "6:;"},
        {"the ignore bit drops the message", "01 03 00 09 00 00 01 00 41  01 01 00 09 00 00 01 00 42", "1:42;"},
        {"nothing at all", "", ""},
        {"shorter than its header", "01 01 00 07 00 00 01 00", "error: a packet claims 7 bytes, less than its header"},
        {"larger than negotiated", "01 01 02 01 00 00 01 00",
         "error: a packet of 513 bytes is larger than the 512 negotiated"},
        {"no TDS request type", "47 45 54 20 2F 20 48 54 54 50", "error: a packet of type 71 is no TDS request"},
        {"a server's packet type", "04 01 00 08 00 00 01 00", "error: a packet of type 4 is no TDS request"},
        {"unknown status bits", "01 41 00 08 00 00 01 00", "error: a packet has unknown status bits 65"},
        {"the type changes inside a message", "01 00 00 09 00 00 01 00 41  03 01 00 09 00 00 02 00 42",
         "error: a packet of type 3 came inside a message of type 1"},
        {"closed inside a header", "01 01 00", "error: the client closed the connection inside a packet"},
        {"closed inside a payload", "01 01 00 0C 00 00 01 00 41",
         "error: the client closed the connection inside a packet"},
        {"closed between packets of a message", "01 00 00 09 00 00 01 00 41",
         "error: the client closed the connection inside a packet"},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(Bytes(c.bytes)), c.expected) << c.name;
}

TEST(PacketReader, RefusesAMessagePastTheCapBeforeReadingIt) {
    // three packets of 4 bytes each: 12 bytes against a cap of 8 and of 12
    const std::string bytes = Bytes(
        "01 00 00 0C 00 00 01 00 41 41 41 41  01 00 00 0C 00 00 02 00 42 42 42 42  01 01 00 0C 00 00 03 00 43 43 43 "
        "43");
    EXPECT_EQ(Read(bytes, 8), "error: a request is larger than the cap of 8 bytes");
    EXPECT_EQ(Read(bytes, 12), "1:41 41 41 41 42 42 42 42 43 43 43 43;");
}

TEST(PacketWriter, CutsAResponseIntoPacketsOfTheNegotiatedSize) {
    std::vector<std::string> packets;
    PacketWriter writer([&](std::string_view bytes) { packets.emplace_back(bytes); });
    writer.SetPacketSize(12);  // 4 bytes of payload a packet
    writer.SetSpid(0x33);
    writer.Append(Bytes("01 02 03 04 05 06"));
    writer.Append(Bytes("07 08 09"));
    ASSERT_EQ(packets.size(), 2u) << "full packets go out before the end";
    writer.Finish();
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(Hex(packets[0]), "04 00 00 0C 00 33 01 00 01 02 03 04");
    EXPECT_EQ(Hex(packets[1]), "04 00 00 0C 00 33 02 00 05 06 07 08");
    EXPECT_EQ(Hex(packets[2]), "04 01 00 09 00 33 03 00 09");
    // a payload that fills its last packet exactly still ends with the end-of-message bit
    packets.clear();
    writer.Append(Bytes("0A 0B 0C 0D"));
    writer.Finish();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(Hex(packets[0]), "04 01 00 0C 00 33 01 00 0A 0B 0C 0D");
}

}  // namespace
