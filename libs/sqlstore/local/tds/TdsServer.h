#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "libs/sqlstore/local/tds/ConnectionSettings.h"
#include "libs/sqlstore/local/tds/ServerLog.h"
#include "libs/sqlstore/local/tds/StopSignal.h"

namespace sqlstore::local::tds {

struct ListenAddress {
    std::string host;  // a numeric IPv4 or IPv6 address, or "localhost"
    std::uint16_t port = 1433;
};

// "127.0.0.1:1433", "[::1]:0", "localhost:1433" or a bare host (port 1433). Throws
// std::invalid_argument saying what is wrong.
ListenAddress ParseListenAddress(const std::string& text);

// Serves one server folder over TDS: a thread per connection, each with its own engine
// session; at most limits.maxConnections at a time, the next ones refused with a message.
class TdsServer {
public:
    TdsServer(ConnectionSettings settings, ServerLog& log);
    ~TdsServer();
    TdsServer(const TdsServer&) = delete;
    TdsServer& operator=(const TdsServer&) = delete;

    // Binds and listens. Only loopback addresses: without TLS, logins and rows would cross
    // the network in the clear. Throws std::runtime_error with the reason.
    void Listen(const ListenAddress& address);
    // The address it listens on, the port it took included: "127.0.0.1:54321".
    std::string BoundAddress() const;
    // Accepts connections until Stop() or until stopFd (a signalfd, or -1) turns readable;
    // then cancels what runs, closes every connection and returns once all have ended.
    void Run(int stopFd);
    void Stop() { m_stop.Stop(); }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    void Accept();
    void Reap(bool all);

    ConnectionSettings m_settings;
    ServerLog& m_log;
    StopSignal m_stop;
    int m_listenFd = -1;
    std::vector<Worker> m_workers;
    std::atomic<std::size_t> m_active{0};
    std::atomic<std::size_t> m_refusing{0};
    int m_connections = 0;
};

}  // namespace sqlstore::local::tds
