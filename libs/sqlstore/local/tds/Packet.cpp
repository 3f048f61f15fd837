/*
 * Turns a byte stream into whole requests and a response into packets, each with an 8-byte header
 * whose numbers are big-endian. The reader takes a header, checks it, then reads just the payload
 * that the header announces, until a packet has the end-of-message bit. The writer gathers bytes,
 * sends packets as they fill and leaves the last one to Finish. Each side holds its own packet
 * size, so a newly agreed size has to be set on both.
 */
#include "libs/sqlstore/local/tds/Packet.h"

#include "libs/sqlstore/local/tds/ProtocolError.h"
#include "libs/sqlstore/local/tds/ServerLimits.h"

namespace sqlstore::local::tds {

namespace {

// TabularResult is left out on purpose: it is what the server sends, so a client packet of that
// type is refused.
bool KnownRequestType(std::uint8_t type) {
    switch (static_cast<PacketType>(type)) {
        case PacketType::SqlBatch:
        case PacketType::PreTds7Login:
        case PacketType::Rpc:
        case PacketType::Attention:
        case PacketType::BulkLoad:
        case PacketType::FederatedAuthToken:
        case PacketType::TransactionManager:
        case PacketType::Login7:
        case PacketType::Sspi:
        case PacketType::PreLogin:
            return true;
        default:
            return false;
    }
}

}  // namespace

PacketReader::PacketReader(ByteSource source, std::size_t maxMessageBytes)
    : m_source(std::move(source)), m_maxMessageBytes(maxMessageBytes), m_packetSize(kDefaultPacketSize) {}

// Reads eight bytes without checking the view's size, so the caller must pass a full header.
// Length bytes 0x01 0x2C mean 300, header included.
PacketHeader PacketReader::ParseHeader(std::string_view bytes, std::size_t packetSize) {
    PacketHeader header;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    header.type = byte(0);
    header.status = byte(1);
    header.length = static_cast<std::uint16_t>((byte(2) << 8) | byte(3));
    header.spid = static_cast<std::uint16_t>((byte(4) << 8) | byte(5));
    header.packetId = byte(6);
    header.window = byte(7);
    if (!KnownRequestType(header.type))
        throw ProtocolError("a packet of type " + std::to_string(header.type) + " is no TDS request");
    // The four known bits make 0x1B, so a packet with 0x04 or one of the top three bits is
    // refused.
    if ((header.status &
         ~(kStatusEndOfMessage | kStatusIgnore | kStatusResetConnection | kStatusResetKeepingTransaction)) != 0)
        throw ProtocolError("a packet has unknown status bits " + std::to_string(header.status));
    // Next subtracts the header size from this length; a smaller value would wrap to a huge
    // payload size.
    if (header.length < kPacketHeaderSize)
        throw ProtocolError("a packet claims " + std::to_string(header.length) + " bytes, less than its header");
    if (header.length > packetSize)
        throw ProtocolError("a packet of " + std::to_string(header.length) + " bytes is larger than the " +
                            std::to_string(packetSize) + " negotiated");
    return header;
}

// The source may return fewer bytes than asked, so it is called until the buffer is full. False
// comes back only when the peer closes before the first byte of a message; a close at any later
// point throws.
bool PacketReader::ReadExactly(char* buffer, std::size_t size, bool atMessageStart) {
    std::size_t done = 0;
    while (done < size) {
        const std::size_t got = m_source(buffer + done, size - done);
        if (got == 0) {
            if (atMessageStart && done == 0) return false;
            throw ProtocolError("the client closed the connection inside a packet");
        }
        done += got;
    }
    return true;
}

std::optional<Message> PacketReader::Next() {
    // Each round reads one message, and a further round starts only after an ignored one.
    for (;;) {
        Message message;
        bool first = true;
        bool ignored = false;
        for (;;) {
            char head[kPacketHeaderSize];
            if (!ReadExactly(head, sizeof head, first)) return std::nullopt;
            const PacketHeader header = ParseHeader(std::string_view(head, sizeof head), m_packetSize);
            if (first) {
                message.type = static_cast<PacketType>(header.type);
                message.status = header.status;
            } else if (header.type != static_cast<std::uint8_t>(message.type)) {
                throw ProtocolError("a packet of type " + std::to_string(header.type) +
                                    " came inside a message of type " + std::to_string(static_cast<int>(message.type)));
            }
            const std::size_t size = header.length - kPacketHeaderSize;
            // Tested on the announced size before the buffer grows, so a client cannot make it
            // hold more than the cap. Ignored messages are held to the cap as well.
            if (message.payload.size() + size > m_maxMessageBytes)
                throw ProtocolError("a request is larger than the cap of " + std::to_string(m_maxMessageBytes) +
                                    " bytes");
            const std::size_t start = message.payload.size();
            message.payload.resize(start + size);
            if (size > 0) ReadExactly(message.payload.data() + start, size, false);
            // The bit counts on any packet of the message. Reading still goes on to the end of the
            // message, so that the next header is looked for in the right place.
            ignored = ignored || (header.status & kStatusIgnore) != 0;
            first = false;
            if ((header.status & kStatusEndOfMessage) != 0) break;
        }
        if (!ignored) return message;
    }
}

PacketWriter::PacketWriter(ByteSink sink) : m_sink(std::move(sink)), m_packetSize(kDefaultPacketSize) {}

// With packets of 4096 bytes there is room for 4088: 9000 pending bytes go out as two full packets
// and 824 stay.
void PacketWriter::Append(std::string_view bytes) {
    m_pending.append(bytes);
    const std::size_t room = m_packetSize - kPacketHeaderSize;
    // keep at least one byte back: the last packet carries the end-of-message bit
    if (m_pending.size() <= room) return;
    std::size_t sent = 0;
    // Strictly greater, so exactly 4088 pending bytes wait here too. Finish then has a payload for
    // the last packet, and it fits in one.
    while (m_pending.size() - sent > room) {
        Send(std::string_view(m_pending).substr(sent, room), false);
        sent += room;
    }
    // One erase after the loop moves the remainder once, not once per packet.
    m_pending.erase(0, sent);
}

// Packet numbers start again at 1 for the next message, and with the sent count at 0 Started() is
// false until new bytes come.
void PacketWriter::Finish() {
    Send(m_pending, true);
    m_pending.clear();
    m_packetsSent = 0;
    m_packetId = 1;
}

void PacketWriter::Send(std::string_view payload, bool last) {
    std::string packet;
    packet.reserve(kPacketHeaderSize + payload.size());
    // The length field counts the header as well, so a payload of 824 bytes is announced as 832.
    const auto length = static_cast<std::uint16_t>(kPacketHeaderSize + payload.size());
    packet += static_cast<char>(PacketType::TabularResult);
    packet += static_cast<char>(last ? kStatusEndOfMessage : 0);
    packet += static_cast<char>(length >> 8);
    packet += static_cast<char>(length & 0xFF);
    packet += static_cast<char>(m_spid >> 8);
    packet += static_cast<char>(m_spid & 0xFF);
    packet += static_cast<char>(m_packetId);
    packet += '\0';
    packet.append(payload);
    m_sink(packet);
    ++m_packetId;  // wraps at 255, as the field does
    ++m_packetsSent;
}

}  // namespace sqlstore::local::tds
