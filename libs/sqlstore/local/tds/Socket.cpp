/*
 * Wraps one client connection: waiting reads, complete writes, a look ahead and the peer's address
 * as text. Receive waits on the client and on a wake descriptor at once, so that a stopping server
 * can interrupt an idle connection. Failures, a passed deadline and a stop surface as exceptions,
 * whereas a client that closes or resets the connection shows up as 0 bytes.
 */
#include "libs/sqlstore/local/tds/Socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sqlstore::local::tds {

Socket::~Socket() {
    close(m_fd);
}

std::size_t Socket::Receive(char* buffer, std::size_t size, int wake,
                            std::optional<std::chrono::steady_clock::time_point> deadline) {
    for (;;) {
        int timeout = -1;
        if (deadline) {
            // Computed anew on each turn, so interruptions and retries do not extend the deadline.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) throw LoginTimedOut("the login did not complete in time");
            // The cast above cut off a fraction, so 1.7 ms left counts as 1 and waits 2; without
            // the extra millisecond, poll could return just before the deadline.
            timeout = static_cast<int>(left.count()) + 1;
        }
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {wake, POLLIN, 0}};
        const int ready = poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw ProtocolError(std::string("waiting for the client failed: ") + std::strerror(errno));
        }
        // Tested before the client's data, so a stop wins when both are ready. The wake descriptor
        // is not read here and its signal stays pending.
        if ((fds[1].revents & POLLIN) != 0) throw ServerStopping();
        if (ready == 0) continue;  // the deadline's turn comes at the top
        // Called for hang-ups and socket errors too, since poll reports those unasked and recv
        // then tells which it was.
        const ssize_t got = recv(m_fd, buffer, size, 0);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            if (errno == ECONNRESET) return 0;
            throw ProtocolError(std::string("reading from the client failed: ") + std::strerror(errno));
        }
        return static_cast<std::size_t>(got);
    }
}

void Socket::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error instead of a SIGPIPE that would end the process.
        const ssize_t sent = send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            throw ProtocolError(std::string("the client went away: ") + std::strerror(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

std::optional<std::string> Socket::PeekHeader() {
    char head[8];
    // The bytes stay queued for the next Receive. Nothing waits here: fewer than 8 bytes, a closed
    // connection and an error all give nullopt.
    const ssize_t got = recv(m_fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
    if (got != static_cast<ssize_t>(sizeof head)) return std::nullopt;
    return std::string(head, sizeof head);
}

std::string Socket::PeerAddress() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return "?";
    return AddressText(address);
}

std::string AddressText(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        return std::string(text) + ":" + std::to_string(ntohs(in->sin_port));
    }
    // Any family other than AF_INET is read as IPv6. The brackets keep the colons of the address
    // apart from the one before the port.
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(in6->sin6_port));
}

}  // namespace sqlstore::local::tds
