// The server's readers of client bytes: packets, pre-login, LOGIN7, SQL batch text and RPC
// requests. Anything may come in; only the protocol's own error may come out, a message never
// exceeds the cap, and every RPC parameter that was read can be written back in its type.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tds/ByteWriter.h"
#include "libs/sqlstore/local/tds/Login7.h"
#include "libs/sqlstore/local/tds/Packet.h"
#include "libs/sqlstore/local/tds/PreLogin.h"
#include "libs/sqlstore/local/tds/ProtocolError.h"
#include "libs/sqlstore/local/tds/RpcRequest.h"
#include "libs/sqlstore/local/tds/TypeEncoding.h"
#include "libs/sqlstore/local/tds/Ucs2.h"

namespace {

using namespace sqlstore::local::tds;

constexpr std::size_t kCap = 8192;

[[noreturn]] void Finding(const std::string& what) {
    std::fprintf(stderr, "\n*** %s\n", what.c_str());
    std::abort();
}

void ReadMessage(const Message& message) {
    switch (message.type) {
        case PacketType::PreLogin:
            ParsePreLogin(message.payload);
            break;
        case PacketType::Login7: {
            const LoginRequest login = ParseLogin7(message.payload);
            if (AgreedTdsVersion(login.tdsVersion) > kTds74) Finding("a version beyond 7.4 was agreed");
            break;
        }
        case PacketType::SqlBatch:
            Utf8FromUtf16Le(message.payload);
            break;
        case PacketType::Rpc:
            for (const std::uint32_t tds : {kTds74, kTds71})
                for (const RpcCall& call : ParseRpcRequest(message.payload, tds))
                    for (const RpcParameter& parameter : call.parameters) {
                        ByteWriter out;
                        try {
                            WriteValue(out, WireTypeFor(parameter.type.source, tds), parameter.value);
                        } catch (const sqlstore::engine::EngineError&) {
                            // a value its declared type cannot hold (an over-long decimal): said, not sent
                        }
                    }
            break;
        default:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    // the bytes arrive in pieces of a size the input's first byte picks, as a socket may hand them over
    const std::size_t piece = size == 0 ? 1 : 1 + static_cast<unsigned char>(bytes[0]) % 64;
    PacketReader reader(
        [&](char* buffer, std::size_t room) {
            const std::size_t n = std::min({room, piece, bytes.size() - at});
            bytes.copy(buffer, n, at);
            at += n;
            return n;
        },
        kCap);
    reader.SetPacketSize(1024);
    try {
        while (const auto message = reader.Next()) {
            if (message->payload.size() > kCap) Finding("a message past the cap was read");
            try {
                ReadMessage(*message);
            } catch (const ProtocolError&) {
                // the connection would end here with a log line; the next message is tried all the same
            }
        }
    } catch (const ProtocolError&) {
        return 0;
    } catch (const std::exception& error) {
        Finding(std::string("an exception that is not the protocol's: ") + error.what());
    }
    return 0;
}
