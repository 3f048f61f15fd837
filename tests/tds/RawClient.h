#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "libs/sqlstore/local/tds/ByteWriter.h"
#include "libs/sqlstore/local/tds/Ucs2.h"
#include "tests/tds/Login7Builder.h"
#include "tests/tds/ServedFolder.h"

// A client that writes whatever bytes a test gives it, to try the server's limits.
namespace tdstest {

class RawClient {
public:
    explicit RawClient(std::uint16_t port) : m_fd(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect");
    }
    ~RawClient() { close(m_fd); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void Send(const std::string& bytes) {
        // a server that closed early may refuse the rest: that is what some tests look for
        [[maybe_unused]] const auto sent = send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    // One packet of that type around the payload.
    static std::string Packet(std::uint8_t type, const std::string& payload, bool last = true) {
        sqlstore::local::tds::ByteWriter out;
        out.U8(type);
        out.U8(last ? 1 : 0);
        out.U16Be(static_cast<std::uint16_t>(payload.size() + 8));
        out.U16Be(0);
        out.U8(1);
        out.U8(0);
        out.Bytes(payload);
        return out.Take();
    }
    static std::string Batch(const std::string& sql) {
        sqlstore::local::tds::ByteWriter headers;
        headers.U32(22);
        headers.U32(18);
        headers.U16(2);
        headers.U64(0);
        headers.U32(1);
        return headers.Take() + sqlstore::local::tds::Utf16LeFromUtf8(sql);
    }
    // What the server sends until it closes the connection (a hang fails after 30 s).
    std::string ReadUntilClosed() {
        std::string all;
        for (;;) {
            pollfd wait{m_fd, POLLIN, 0};
            if (poll(&wait, 1, 30'000) <= 0) throw std::runtime_error("the server neither answered nor closed");
            char buffer[4096];
            const ssize_t got = recv(m_fd, buffer, sizeof buffer, 0);
            if (got <= 0) return all;
            all.append(buffer, static_cast<std::size_t>(got));
        }
    }
    // One whole response (packets up to the end-of-message bit).
    std::string ReadMessage() {
        std::string payload;
        for (;;) {
            const std::string head = ReadExactly(8);
            const auto length = static_cast<std::size_t>((static_cast<unsigned char>(head[2]) << 8) |
                                                         static_cast<unsigned char>(head[3]));
            payload += ReadExactly(length - 8);
            if ((head[1] & 1) != 0) return payload;
        }
    }
    // Logs in with LOGIN7 alone; the response.
    std::string LogIn(const std::string& password = kPassword) {
        LoginFields fields;
        fields.user = kLogin;
        fields.password = password;
        fields.database = kDatabase;
        Send(Packet(16, Login7(fields)));
        return ReadMessage();
    }

private:
    std::string ReadExactly(std::size_t size) {
        std::string out;
        while (out.size() < size) {
            pollfd wait{m_fd, POLLIN, 0};
            if (poll(&wait, 1, 30'000) <= 0) throw std::runtime_error("the server did not answer");
            char buffer[4096];
            const ssize_t got = recv(m_fd, buffer, std::min(sizeof buffer, size - out.size()), 0);
            if (got <= 0) throw std::runtime_error("the server closed the connection");
            out.append(buffer, static_cast<std::size_t>(got));
        }
        return out;
    }

    int m_fd;
};

// A login's response holds LOGINACK.
inline bool Accepted(const std::string& response) {
    return response.find('\xAD') != std::string::npos && response.find("\xAA") == std::string::npos;
}

}  // namespace tdstest
