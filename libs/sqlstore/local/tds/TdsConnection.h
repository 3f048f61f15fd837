#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "libs/sqlstore/local/tds/ConnectionSettings.h"
#include "libs/sqlstore/local/tds/Login7.h"
#include "libs/sqlstore/local/tds/Packet.h"
#include "libs/sqlstore/local/tds/ServerLog.h"
#include "libs/sqlstore/local/tds/Socket.h"
#include "libs/sqlstore/local/tds/StopSignal.h"
#include "libs/sqlstore/local/tds/TokenWriter.h"
#include "libs/sqlstore/local/tsql/catalog/Session.h"
#include "libs/sqlstore/local/tsql/exec/Executor.h"

namespace sqlstore::local::tds {

class ResultStream;
class PreparedStatements;

// One client's connection, from pre-login to close: its own engine session, as a local
// data source in process has. Everything that goes wrong ends this connection alone.
class TdsConnection {
public:
    TdsConnection(int fd, int number, const ConnectionSettings& settings, ServerLog& log, const StopSignal& stop);
    ~TdsConnection();
    TdsConnection(const TdsConnection&) = delete;
    TdsConnection& operator=(const TdsConnection&) = delete;

    // Serves the connection until the client leaves, it breaks the protocol or the server ends.
    void Serve();
    // The connection is refused politely: the server has too many.
    void Refuse(std::size_t maxConnections);

private:
    std::optional<Message> NextMessage();
    // Pre-login and login; false when the login was refused (answered already).
    bool Login();
    void SendLoginError(long number, int severity, int state, const std::string& text);
    void Requests();
    void RunBatch(const Message& message);
    void RunRpc(const Message& message);
    void RunTransactionManager(const Message& message);
    // The engine's batch through the stream; the stream's tokens carry its results.
    void Execute(ResultStream& stream, const std::string& batch, std::span<const engine::Value> params);
    void SendEnvironmentChanges(ResultStream& stream);
    // Ends a request stopped by the client's attention (what: "batch" or "call"), or by the
    // server's own end, which it throws on as ServerStopping.
    void EndCancelled(ResultStream& stream, const char* what);
    bool CancelRequested();
    void Log(const std::string& text);
    void SendTokens(const std::string& tokens);

    Socket m_socket;
    int m_number;
    std::string m_peer;
    const ConnectionSettings& m_settings;
    ServerLog& m_log;
    const StopSignal& m_stop;
    PacketReader m_reader;
    PacketWriter m_writer;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    std::optional<TokenWriter> m_tokens;
    std::unique_ptr<tsql::Session> m_session;
    std::unique_ptr<tsql::Executor> m_executor;
    std::unique_ptr<PreparedStatements> m_prepared;
    std::string m_login;
    std::string m_database;  // as the client last heard it
    int m_tranCount = 0;     // as the client last heard it
    std::uint64_t m_transactions = 0;
    bool m_attentionRead = false;
};

}  // namespace sqlstore::local::tds
