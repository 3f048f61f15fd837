/*
 * Runs the accepting side of a TDS server: it turns address text into a loopback socket, waits on
 * that socket together with the stop descriptors, and hands each accepted socket to a thread of
 * its own. Listen has to succeed before Run, which blocks its caller until a stop is seen and then
 * joins the connection threads. The worker list has no lock, so Run must have returned before the
 * server is destroyed. The two atomic counters and each worker's finished flag are what the
 * connection threads share with the accepting one.
 */
#include "libs/sqlstore/local/tds/TdsServer.h"

#include "libs/sqlstore/local/tds/Socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "libs/sqlstore/local/tds/TdsConnection.h"

namespace sqlstore::local::tds {

namespace {

// Connections being refused at once beyond the maximum; more are closed without a word.
constexpr std::size_t kMaxRefusing = 8;

bool IsLoopback(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
    return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr) != 0;
}

}  // namespace

// The port keeps its default unless the text gives one. In "[::1]:0" the bracket closes at index
// 4, so the host becomes "::1" and the port text "0".
ListenAddress ParseListenAddress(const std::string& text) {
    ListenAddress address;
    std::string host = text;
    std::string port;
    if (!text.empty() && text[0] == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos) throw std::invalid_argument("'" + text + "' opens a [ it does not close");
        host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') throw std::invalid_argument("'" + text + "' has no ':' before its port");
            port = text.substr(close + 2);
        }
    } else if (const auto colon = text.rfind(':'); colon != std::string::npos) {
        if (text.find(':') != colon) throw std::invalid_argument("write an IPv6 address in brackets, as [::1]:1433");
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (host.empty()) throw std::invalid_argument("'" + text + "' names no address");
    if (host == "localhost") host = "127.0.0.1";
    // A trailing colon, as in "localhost:", leaves the port text empty but still enters this
    // branch and is refused. The length is tested before std::stoul runs, so the conversion cannot
    // go out of range.
    if (!port.empty() || text.back() == ':') {
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(port) > 65535)
            throw std::invalid_argument("the port in '" + text + "' is not a number from 0 to 65535");
        address.port = static_cast<std::uint16_t>(std::stoul(port));
    }
    address.host = host;
    return address;
}

TdsServer::TdsServer(ConnectionSettings settings, ServerLog& log) : m_settings(std::move(settings)), m_log(log) {}

// The signal must come first, because Reap(true) waits for every connection thread to end. After
// Run the descriptor is -1, so it is not closed a second time.
TdsServer::~TdsServer() {
    m_stop.Stop();
    Reap(true);
    if (m_listenFd >= 0) close(m_listenFd);
}

// The first inet_pton that accepts the host decides the family. The loopback test comes before the
// socket is made, and when bind or listen fails the destructor still closes m_listenFd.
void TdsServer::Listen(const ListenAddress& address) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* in = reinterpret_cast<sockaddr_in*>(&storage);
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, address.host.c_str(), &in->sin_addr) == 1) {
        in->sin_family = AF_INET;
        in->sin_port = htons(address.port);
        length = sizeof *in;
    } else if (inet_pton(AF_INET6, address.host.c_str(), &in6->sin6_addr) == 1) {
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(address.port);
        length = sizeof *in6;
    } else {
        throw std::runtime_error("'" + address.host + "' is not a numeric IP address (or localhost)");
    }
    if (!IsLoopback(storage))
        throw std::runtime_error(address.host +
                                 " is not a loopback address. Without TLS the server listens on loopback only "
                                 "(127.0.0.1 or ::1): logins, passwords and rows would otherwise cross the network "
                                 "unencrypted.");
    m_listenFd = socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) throw std::runtime_error(std::string("cannot make a socket: ") + std::strerror(errno));
    const int yes = 1;
    // Lets a restarted server bind again while connections of the previous run linger in
    // TIME_WAIT.
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&storage), length) != 0)
        throw std::runtime_error("cannot listen on " + address.host + ":" + std::to_string(address.port) + ": " +
                                 std::strerror(errno));
    if (listen(m_listenFd, 64) != 0) throw std::runtime_error(std::string("cannot listen: ") + std::strerror(errno));
}

// Asks the socket itself, because with port 0 the kernel picks the port during bind. Needs a
// successful Listen.
std::string TdsServer::BoundAddress() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    return AddressText(address);
}

void TdsServer::Run(int stopFd) {
    for (;;) {
        pollfd fds[3] = {{m_listenFd, POLLIN, 0}, {m_stop.Descriptor(), POLLIN, 0}, {stopFd, POLLIN, 0}};
        // With no stopFd the third entry is left out. The wait has no timeout, so threads that
        // have ended are joined at the next wake-up.
        const int ready = poll(fds, stopFd >= 0 ? 3 : 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            m_log.Line(std::string("waiting for connections failed: ") + std::strerror(errno));
            break;
        }
        // Stop requests are looked at before the listening socket, so a client arriving together
        // with a stop is not accepted.
        if ((fds[1].revents & POLLIN) != 0) break;
        if (stopFd >= 0 && (fds[2].revents & POLLIN) != 0) {
            m_log.Line("stopping: running batches are cancelled and every connection closed");
            break;
        }
        if ((fds[0].revents & POLLIN) != 0) Accept();
        Reap(false);
    }
    m_stop.Stop();
    close(m_listenFd);
    m_listenFd = -1;
    Reap(true);
    m_log.Line("stopped");
}

void TdsServer::Accept() {
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED)
            m_log.Line(std::string("accepting a connection failed: ") + std::strerror(errno));
        return;
    }
    const int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    const int number = ++m_connections;
    // Only the accepting thread raises the counters and workers only lower them, so the maximum
    // cannot be passed between this test and the increment below.
    const bool full = m_active.load() >= m_settings.limits.maxConnections;
    if (full && m_refusing.load() >= kMaxRefusing) {
        close(fd);
        m_log.Line("#" + std::to_string(number) + ": closed at once: too many connections are being refused");
        return;
    }
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::atomic<std::size_t>& counter = full ? m_refusing : m_active;
    ++counter;
    const std::size_t max = m_settings.limits.maxConnections;
    std::thread thread([this, fd, number, full, max, finished, &counter] {
        {
            // The inner block destroys the connection before the counter drops, so its place is
            // not given away while it is still being torn down. The finished flag is set last,
            // which leaves Reap(false) next to nothing to wait for.
            TdsConnection connection(fd, number, m_settings, m_log, m_stop);
            if (full)
                connection.Refuse(max);
            else
                connection.Serve();
        }
        --counter;
        finished->store(true);
    });
    m_workers.push_back(Worker{std::move(thread), std::move(finished)});
}

void TdsServer::Reap(bool all) {
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (all || it->finished->load()) {
            if (it->thread.joinable()) it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace sqlstore::local::tds
