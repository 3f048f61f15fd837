#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sqlstore::local::tds {

enum class PacketType : std::uint8_t {
    SqlBatch = 1,
    PreTds7Login = 2,
    Rpc = 3,
    TabularResult = 4,
    Attention = 6,
    BulkLoad = 7,
    FederatedAuthToken = 8,
    TransactionManager = 14,
    Login7 = 16,
    Sspi = 17,
    PreLogin = 18,
};

inline constexpr std::size_t kPacketHeaderSize = 8;
inline constexpr std::uint8_t kStatusEndOfMessage = 0x01;
inline constexpr std::uint8_t kStatusIgnore = 0x02;
inline constexpr std::uint8_t kStatusResetConnection = 0x08;
inline constexpr std::uint8_t kStatusResetKeepingTransaction = 0x10;

struct PacketHeader {
    std::uint8_t type = 0;
    std::uint8_t status = 0;
    std::uint16_t length = 0;  // header included
    std::uint16_t spid = 0;
    std::uint8_t packetId = 0;
    std::uint8_t window = 0;
};

// A whole request: the payload of its packets joined; status of its first packet.
struct Message {
    PacketType type = PacketType::SqlBatch;
    std::uint8_t status = 0;
    std::string payload;
};

// Where the reader takes bytes: fills up to size bytes, returns how many (0: the peer closed).
using ByteSource = std::function<std::size_t(char* buffer, std::size_t size)>;

// Reads requests packet by packet. Throws ProtocolError for a packet that is no TDS, one
// larger than the negotiated size, a type that changes inside a message, or a message past
// the cap.
class PacketReader {
public:
    PacketReader(ByteSource source, std::size_t maxMessageBytes);

    void SetPacketSize(std::size_t size) { m_packetSize = size; }
    // The next whole message; nullopt when the peer closed between messages (inside one:
    // ProtocolError). A message with the ignore bit is dropped and the next one read.
    std::optional<Message> Next();

    // A packet's header from its 8 bytes, checked against the packet size.
    static PacketHeader ParseHeader(std::string_view bytes, std::size_t packetSize);

private:
    bool ReadExactly(char* buffer, std::size_t size, bool atMessageStart);

    ByteSource m_source;
    std::size_t m_maxMessageBytes;
    std::size_t m_packetSize;
};

// Where the writer puts whole packets.
using ByteSink = std::function<void(std::string_view bytes)>;

// Writes a response as packets of the negotiated size: full packets go out as the message
// grows, the last one with the end-of-message bit on Finish.
class PacketWriter {
public:
    explicit PacketWriter(ByteSink sink);

    void SetPacketSize(std::size_t size) { m_packetSize = size; }
    void SetSpid(std::uint16_t spid) { m_spid = spid; }
    // Appends bytes to the message being written, sending every packet that fills.
    void Append(std::string_view bytes);
    // Sends the rest as the message's last packet (an empty message too).
    void Finish();
    // Drops what was not yet sent (a cancelled batch's rows).
    void Discard() { m_pending.clear(); }
    bool Started() const { return m_packetsSent > 0 || !m_pending.empty(); }

private:
    void Send(std::string_view payload, bool last);

    ByteSink m_sink;
    std::size_t m_packetSize;
    std::uint16_t m_spid = 0;
    std::uint8_t m_packetId = 1;
    std::size_t m_packetsSent = 0;
    std::string m_pending;
};

}  // namespace sqlstore::local::tds
