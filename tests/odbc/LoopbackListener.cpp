#include "tests/odbc/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace odbctest {

namespace {

int ListenOnLoopback(std::uint16_t& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("cannot listen on loopback");
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Reads exactly n bytes, giving up after 10 s of silence or when told to stop.
bool ReadExactly(int fd, unsigned char* data, std::size_t n, const std::atomic<bool>& stop) {
    std::size_t done = 0;
    while (done < n && !stop) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, 10000);
        if (ready <= 0) return false;
        const ssize_t got = read(fd, data + done, n - done);
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return done == n;
}

// One TDS message (its packets joined): type and payload.
bool ReadMessage(int fd, unsigned char& type, std::vector<unsigned char>& payload, const std::atomic<bool>& stop) {
    payload.clear();
    for (;;) {
        unsigned char header[8];
        if (!ReadExactly(fd, header, sizeof header, stop)) return false;
        type = header[0];
        const std::size_t length = (static_cast<std::size_t>(header[2]) << 8) | header[3];
        if (length < 8) return false;
        const std::size_t start = payload.size();
        payload.resize(start + length - 8);
        if (!ReadExactly(fd, payload.data() + start, length - 8, stop)) return false;
        if (header[1] & 0x01)  // end of message
            return true;
    }
}

unsigned Word(const std::vector<unsigned char>& data, std::size_t at) {
    return at + 1 < data.size() ? data[at] | (data[at + 1] << 8) : 0;
}

// A UTF-16LE text of the login packet, as UTF-8 (the tests' texts are ASCII).
std::string Text(const std::vector<unsigned char>& login, std::size_t entry, bool password) {
    const std::size_t offset = Word(login, entry);
    const std::size_t count = Word(login, entry + 2);
    std::string text;
    for (std::size_t i = 0; i < count && offset + 2 * i + 1 < login.size(); ++i) {
        unsigned char low = login[offset + 2 * i];
        if (password) {  // each byte was nibble-swapped, then XORed with 0xA5
            low ^= 0xA5;
            low = static_cast<unsigned char>((low << 4) | (low >> 4));
        }
        text += static_cast<char>(low);
    }
    return text;
}

}  // namespace

LoopbackListener::LoopbackListener(Mode mode) : m_mode(mode) {
    m_socket = ListenOnLoopback(m_port);
    m_thread = std::thread([this] { Serve(); });
}

LoopbackListener::~LoopbackListener() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    close(m_socket);
}

std::optional<TdsLogin> LoopbackListener::login() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_login;
}

std::uint16_t LoopbackListener::UnusedPort() {
    std::uint16_t port = 0;
    close(ListenOnLoopback(port));
    return port;
}

void LoopbackListener::Serve() {
    std::vector<int> clients;
    while (!m_stop) {
        pollfd p{m_socket, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const int client = accept(m_socket, nullptr, nullptr);
        if (client < 0) continue;
        ++m_connections;
        if (m_mode == Mode::Tds) {
            AnswerTds(client);
            close(client);
        } else {
            clients.push_back(client);  // held open, never answered
        }
    }
    for (int client : clients) close(client);
}

void LoopbackListener::AnswerTds(int client) {
    unsigned char type = 0;
    std::vector<unsigned char> payload;
    if (!ReadMessage(client, type, payload, m_stop) || type != 0x12)  // pre-login
        return;
    // VERSION and ENCRYPTION options, then the terminator; encryption not supported.
    const unsigned char reply[] = {0x04, 0x01, 0x00, 26,   0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 11,   0x00, 6,
                                   0x01, 0x00, 17,   0x00, 1,    0xFF, 0x0F, 0x00, 0x07, 0xD0, 0x00, 0x00, 0x02};
    if (write(client, reply, sizeof reply) != static_cast<ssize_t>(sizeof reply)) return;
    if (!ReadMessage(client, type, payload, m_stop) || type != 0x10)  // login
        return;
    TdsLogin login;
    login.hostName = Text(payload, 36, false);
    login.userName = Text(payload, 40, false);
    login.password = Text(payload, 44, true);
    login.appName = Text(payload, 48, false);
    login.serverName = Text(payload, 52, false);
    login.database = Text(payload, 68, false);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_login = login;
}

}  // namespace odbctest
