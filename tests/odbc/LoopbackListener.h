#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// A TCP listener on 127.0.0.1 that stands in for a database server, to see where a driver
// connects and as whom. Silent: accepts and never answers. Tds: answers the pre-login
// without encryption, reads the login packet the driver sends, and hangs up.
namespace odbctest {

struct TdsLogin {
    std::string hostName;
    std::string userName;
    std::string password;
    std::string appName;
    std::string serverName;
    std::string database;
};

class LoopbackListener {
public:
    enum class Mode { Silent, Tds };

    explicit LoopbackListener(Mode mode);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const { return m_port; }
    int connections() const { return m_connections.load(); }
    std::optional<TdsLogin> login() const;

    // A loopback port that nothing listens on (bound, then released).
    static std::uint16_t UnusedPort();

private:
    void Serve();
    void AnswerTds(int client);

    Mode m_mode;
    int m_socket = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    std::optional<TdsLogin> m_login;
    std::thread m_thread;
};

}  // namespace odbctest
