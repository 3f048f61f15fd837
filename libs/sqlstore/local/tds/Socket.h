#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "libs/sqlstore/local/tds/ProtocolError.h"

struct sockaddr_storage;

namespace sqlstore::local::tds {

// The login did not complete in time.
class LoginTimedOut : public ProtocolError {
public:
    using ProtocolError::ProtocolError;
};

// The server is ending: the connection closes without a word.
class ServerStopping : public std::runtime_error {
public:
    ServerStopping() : std::runtime_error("the server is stopping") {}
};

// A connected socket, closed with its owner.
// An IPv4 or IPv6 address with its port, as the log writes it: 127.0.0.1:1433, [::1]:1433.
std::string AddressText(const sockaddr_storage& address);

class Socket {
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int Descriptor() const { return m_fd; }
    // Waits for bytes until the deadline (none: no limit) or until wake turns readable;
    // returns how many were read, 0 when the peer closed. LoginTimedOut, ServerStopping.
    std::size_t Receive(char* buffer, std::size_t size, int wake,
                        std::optional<std::chrono::steady_clock::time_point> deadline);
    // Sends every byte; ProtocolError when the peer is gone.
    void Send(std::string_view bytes);
    // Without waiting: the next 8 bytes if that many are there, left unread.
    std::optional<std::string> PeekHeader();

    // "127.0.0.1:51234" of the peer.
    std::string PeerAddress() const;

private:
    int m_fd;
};

}  // namespace sqlstore::local::tds
