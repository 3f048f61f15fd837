/*
 * Runs one client's TDS conversation on a connected socket: an optional pre-login, one login, then
 * requests one at a time until either side ends it. Login builds what the requests depend on, the
 * token writer, the engine session and the executor, so Requests may run only after Login returned
 * true. Each request is run through a result stream, whose tokens leave through the packet writer.
 * The session's database and transaction count are compared with what the client last heard, and
 * changes are announced before the answer is finished. Failures that must end the connection are
 * thrown up to Serve, which logs them.
 */
#include "libs/sqlstore/local/tds/TdsConnection.h"

#include <poll.h>

#include <algorithm>
#include <new>

#include "libs/sqlstore/local/server/ServerFolder.h"
#include "libs/sqlstore/local/tds/ByteReader.h"
#include "libs/sqlstore/local/tds/PreLogin.h"
#include "libs/sqlstore/local/tds/PreparedStatements.h"
#include "libs/sqlstore/local/tds/ResultStream.h"
#include "libs/sqlstore/local/tds/Ucs2.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"
#include "libs/sqlstore/local/tsql/errors/ServerError.h"
#include "platform/win32/SecretWipe.h"

namespace sqlstore::local::tds {

namespace {

// What SQL Server calls itself in LOGINACK; clients show it.
constexpr const char* kProgramName = "Microsoft SQL Server";
// The same number answers a wrong password, an unknown login and a server folder that does not
// open; only the log tells them apart.
constexpr long kLoginFailed = 18456;
constexpr int kLoginFailedClass = 14;

// The defaults are the figures the pre-login answer gives, 16.0.1000, and they stay wherever the
// catalogue's text has no usable number.
struct Version {
    int major = 16, minor = 0, build = 1000;
};

// Takes the first three dotted parts and ignores the rest: "15.0.4153.1" gives 15, 0 and 4153. A
// missing or unreadable part keeps its default, so "15" alone gives 15.0.1000.
Version ParseVersion(const std::string& text) {
    Version version;
    int parts[3] = {16, 0, 1000};
    std::size_t at = 0;
    for (int& part : parts) {
        const std::size_t dot = text.find('.', at);
        const auto number = tsql::ParseInteger(text.substr(at, dot == std::string::npos ? dot : dot - at));
        // Clamped before the cast, so a huge number cannot wrap around when narrowed to int.
        if (number) part = static_cast<int>(std::clamp<std::int64_t>(*number, 0, 65535));
        if (dot == std::string::npos) break;
        at = dot + 1;
    }
    // LOGINACK has one byte each for major and minor but two for the build, hence 255 here and
    // 65535 above.
    version.major = std::min(parts[0], 255);
    version.minor = std::min(parts[1], 255);
    version.build = parts[2];
    return version;
}

// Used for the log line of a successful login; a version without a case of its own is shown as
// 7.1.
std::string VersionText(std::uint32_t tds) {
    switch (tds) {
        case kTds74:
            return "7.4";
        case kTds73B:
            return "7.3B";
        case kTds73A:
            return "7.3A";
        case kTds72:
            return "7.2";
        default:
            return "7.1";
    }
}

// The text of a SQL batch request: after the headers of TDS 7.2 and later, UTF-16LE.
std::string BatchText(const Message& message, std::uint32_t tds) {
    // The view is cut down without copying, so it is valid only while the message lives.
    std::string_view payload = message.payload;
    if (tds >= kTds72) {
        ByteReader headers(payload);
        const std::uint32_t total = headers.U32("the request's headers");
        // The total counts its own four bytes, so less than 4 is malformed. With a total of 22,
        // the text starts at byte 22 of the payload; a total equal to the payload's size leaves an
        // empty batch.
        if (total < 4 || total > payload.size()) throw ProtocolError("the request's headers claim more than it holds");
        payload.remove_prefix(total);
    }
    return Utf8FromUtf16Le(payload);
}

}  // namespace

// The settings, the log and the stop signal are kept by reference and must outlive the connection.
// The reader's callback looks at m_deadline on each call, so setting or clearing that field
// changes the time limit of later reads without touching the reader. The peer's address is taken
// once, here, for use in every log line.
TdsConnection::TdsConnection(int fd, int number, const ConnectionSettings& settings, ServerLog& log,
                             const StopSignal& stop)
    : m_socket(fd),
      m_number(number),
      m_peer(m_socket.PeerAddress()),
      m_settings(settings),
      m_log(log),
      m_stop(stop),
      m_reader([this](char* buffer,
                      std::size_t size) { return m_socket.Receive(buffer, size, m_stop.Descriptor(), m_deadline); },
               settings.limits.maxMessageBytes),
      m_writer([this](std::string_view bytes) { m_socket.Send(bytes); }),
      m_prepared(std::make_unique<PreparedStatements>()) {}

TdsConnection::~TdsConnection() {
    // the executor uses the session: it goes first
    m_executor.reset();
    m_session.reset();
}

void TdsConnection::Log(const std::string& text) {
    m_log.Line("#" + std::to_string(m_number) + " " + m_peer + ": " + text);
}

// An empty result means that the client closed the connection; a timeout, a stopping server or a
// broken packet arrives as an exception.
std::optional<Message> TdsConnection::NextMessage() {
    return m_reader.Next();
}

// Sends the tokens as one complete message, for answers that need no result stream.
void TdsConnection::SendTokens(const std::string& tokens) {
    m_writer.Append(tokens);
    m_writer.Finish();
}

// The handlers go from the specific to the general: LoginTimedOut derives from ProtocolError, and
// the last one takes whatever else derives from std::exception. Nothing is sent to the client from
// here, since the failure may have struck in the middle of an answer.
void TdsConnection::Serve() {
    // a line at the login (or its refusal) and one when the connection ends other than by the client
    try {
        // False means that the refusal has been answered and logged, or that the client left, so
        // there is nothing more to do.
        if (!Login()) return;
        Requests();
    } catch (const ServerStopping&) {
        Log("closed: the server is stopping");
    } catch (const LoginTimedOut& error) {
        Log(std::string("closed: ") + error.what());
    } catch (const ProtocolError& error) {
        Log(std::string("closed: ") + error.what());
    } catch (const std::bad_alloc&) {
        Log("closed: out of memory");
    } catch (const std::exception& error) {
        Log(std::string("closed after a failure: ") + error.what());
    }
}

// Takes the place of Serve for a connection over the limit, and opens neither the server folder
// nor a session. It still reads the client's login first, because the error must be written in the
// TDS version that the login names.
void TdsConnection::Refuse(std::size_t maxConnections) {
    Log("refused: the server already has " + std::to_string(maxConnections) + " connections");
    try {
        // The wait is the login timeout but at most two seconds, so a slow client cannot hold a
        // refused connection for long: a timeout of 15 seconds becomes 2, one of 500 milliseconds
        // stays.
        m_deadline = std::chrono::steady_clock::now() +
                     std::min<std::chrono::milliseconds>(m_settings.limits.loginTimeout, std::chrono::seconds(2));
        auto first = NextMessage();
        if (!first) return;
        if (first->type == PacketType::PreLogin) {
            // The client sends its login only after this answer, so the pre-login has to be
            // completed before the refusal can be given.
            SendTokens(PreLoginResponse(16, 0, 1000, Encryption::NotSupported));
            first = NextMessage();
            if (!first || first->type != PacketType::Login7) return;
        }
        m_tokens.emplace(AgreedTdsVersion(ParseLogin7(first->payload).tdsVersion));
        SendLoginError(17809, 20, 1,
                       "Could not connect because the maximum number of '" + std::to_string(maxConnections) +
                           "' user connections has already been reached. The system administrator can use "
                           "sp_configure to increase the maximum value. The connection has been closed.");
    } catch (const std::exception&) {
        // a client that does not wait for the answer is refused all the same
    }
}

// Needs m_tokens, so it may be called only after the login packet has been parsed and the TDS
// version agreed. The closing DONE carries the error flag, which tells the client that the login
// is over and has failed.
void TdsConnection::SendLoginError(long number, int severity, int state, const std::string& text) {
    ByteWriter out;
    ServerMessage message;
    message.number = number;
    message.severity = severity;
    message.state = state;
    message.text = text;
    m_tokens->Error(out, message);
    m_tokens->Done(out, DoneKind::Done, kDoneError, 0, 0);
    SendTokens(out.Take());
}

bool TdsConnection::Login() {
    // One deadline covers the pre-login, the login packet and the waits between them; a client
    // that sends its bytes slowly gains no extra time.
    m_deadline = std::chrono::steady_clock::now() + m_settings.limits.loginTimeout;
    auto message = NextMessage();
    if (!message) {
        Log("closed by the client before it logged in");
        return false;
    }
    if (message->type == PacketType::PreLogin) {
        const PreLoginRequest request = ParsePreLogin(message->payload);
        if (request.encryption == Encryption::Required || request.encryption == Encryption::On)
            Log("the client asks for encryption, which this server offers only with a certificate (--tls-cert)");
        // the version is the catalogue's; the server folder is opened once the login says who it is
        SendTokens(PreLoginResponse(16, 0, 1000, Encryption::NotSupported));
        // The pre-login is optional: a client may open with the login itself, and then the message
        // read first goes straight to the checks below.
        message = NextMessage();
        if (!message) {
            Log("closed by the client before it logged in");
            return false;
        }
    }
    if (message->type == PacketType::PreTds7Login)
        throw ProtocolError("the client logs in as before TDS 7.0, which this server does not speak");
    if (message->type != PacketType::Login7)
        throw ProtocolError("a packet of type " + std::to_string(static_cast<int>(message->type)) +
                            " came where the login belongs");
    // Parsed before the wipe, as the payload cannot be read afterwards.
    LoginRequest request = ParseLogin7(message->payload);
    // the login's bytes hold the password, barely hidden
    dbu::WipeString(message->payload);
    // From here on errors can be sent as tokens; the failures above could only close the
    // connection.
    m_tokens.emplace(AgreedTdsVersion(request.tdsVersion));
    const auto pause = [&] {
        // a refused login is answered late, so that guessing passwords is slow; the server's end cuts it short
        pollfd wait{m_stop.Descriptor(), POLLIN, 0};
        // poll returns early once the stop descriptor turns readable. Its result is not needed,
        // since the refusal is sent either way.
        poll(&wait, 1, static_cast<int>(m_settings.limits.failedLoginPause.count()));
    };
    // Checked before the server folder is opened, as such a login brings no password that the
    // catalogue could compare.
    if (request.integrated) {
        Log("login refused: integrated (Kerberos or NTLM) login is not available here; use a SQL login");
        pause();
        SendLoginError(18452, kLoginFailedClass, 1,
                       "Login failed. The login is from an untrusted domain and cannot be used with Integrated "
                       "authentication.");
        return false;
    }
    if (request.changesPassword) {
        Log("login refused for '" + request.userName + "': changing the password at login is not supported");
        // Answered without the pause, because no password has been compared on this path.
        SendLoginError(kLoginFailed, kLoginFailedClass, 1, "Login failed for user '" + request.userName + "'.");
        return false;
    }
    std::unique_ptr<server::ServerFolder> server;
    try {
        server = server::ServerFolder::Open(m_settings.folder);
    } catch (const engine::EngineError& error) {
        // The reason goes to the log alone; the client gets the general login failure and learns
        // nothing about the folder.
        Log(std::string("login refused: the server folder cannot be opened: ") + error.what());
        SendLoginError(kLoginFailed, kLoginFailedClass, 1, "Login failed for user '" + request.userName + "'.");
        return false;
    }
    std::optional<server::ServerPrincipal> principal;
    try {
        principal = server->LoginCatalog().Authenticate(request.userName, request.password);
    } catch (const engine::EngineError&) {
        // This second lookup serves the log only. The client receives the same text whether the
        // name is unknown, the login is disabled or the password is wrong, so the answer does not
        // reveal which names exist.
        const auto known = server->LoginCatalog().FindPrincipal(request.userName);
        const char* reason = !known || known->type != server::ServerPrincipalType::SqlLogin
                                 ? "there is no SQL login of that name"
                             : known->isDisabled ? "the login is disabled"
                                                 : "the password does not match";
        Log("login failed for '" + request.userName + "': " + reason);
        pause();
        SendLoginError(kLoginFailed, kLoginFailedClass, 1, "Login failed for user '" + request.userName + "'.");
        return false;
    }
    // Must be read before the server is moved into the session just below; after that the pointer
    // is empty.
    const Version version = ParseVersion(server->Properties().ProductVersion());
    try {
        // The name and password are right by now, but the session can still fail to open, for
        // instance over the database asked for.
        m_session = std::make_unique<tsql::Session>(std::move(server), *principal, request.database, request.appName);
    } catch (const engine::EngineError& error) {
        Log("login of '" + request.userName + "' refused: " + error.what());
        ByteWriter out;
        ServerMessage refused;
        // An engine error without a number of its own is reported as 4060, SQL Server's number for
        // a database that cannot be opened. The general 18456 follows it in the same answer, so
        // the client sees the cause first and then the failed login.
        refused.number = error.nativeError() != 0 ? error.nativeError() : 4060;
        refused.severity = 11;
        refused.state = 1;
        refused.text = error.what();
        m_tokens->Error(out, refused);
        ServerMessage failed;
        failed.number = kLoginFailed;
        failed.severity = kLoginFailedClass;
        failed.state = 1;
        failed.text = "Login failed for user '" + request.userName + "'.";
        m_tokens->Error(out, failed);
        m_tokens->Done(out, DoneKind::Done, kDoneError, 0, 0);
        SendTokens(out.Take());
        return false;
    }
    // The executor works on this session, which is why the destructor releases the executor first.
    m_executor = std::make_unique<tsql::Executor>(*m_session);
    m_login = m_session->Login().name;
    // The baseline for SendEnvironmentChanges: the client is told this name in the answer below,
    // and later only differences from it are announced.
    m_database = m_session->Database().Name();
    // Zero leaves the choice to the server and takes the default; other sizes are pulled into the
    // allowed range. The client is told the result, which may differ from what it asked for.
    std::size_t packetSize = request.packetSize == 0 ? kDefaultPacketSize : request.packetSize;
    packetSize = std::clamp(packetSize, kSmallestPacketSize, kLargestPacketSize);

    ByteWriter out;
    const std::string serverName = m_session->Server().ServerName();
    m_tokens->EnvChangeText(out, EnvChange::Database, m_database, "master");
    ServerMessage changed;
    changed.number = 5701;
    changed.state = 2;
    changed.text = "Changed database context to '" + m_database + "'.";
    changed.serverName = serverName;
    m_tokens->Info(out, changed);
    m_tokens->EnvChangeCollation(out);
    m_tokens->EnvChangeText(out, EnvChange::Language, m_session->options.language, "");
    ServerMessage language;
    language.number = 5703;
    language.state = 1;
    language.text = "Changed language setting to " + m_session->options.language + ".";
    language.serverName = serverName;
    m_tokens->Info(out, language);
    m_tokens->LoginAck(out, kProgramName, version.major, version.minor, version.build);
    m_tokens->EnvChangeText(out, EnvChange::PacketSize, std::to_string(packetSize), std::to_string(kDefaultPacketSize));
    m_tokens->Done(out, DoneKind::Done, kDoneFinal, 0, 0);
    SendTokens(out.Take());
    // Switched only after the answer has gone out: the message that announces the new size still
    // travels under the old one.
    m_reader.SetPacketSize(packetSize);
    m_writer.SetPacketSize(packetSize);
    m_writer.SetSpid(static_cast<std::uint16_t>(m_session->SessionId()));
    // Without a deadline an idle client may stay connected as long as it likes; the stop signal
    // still ends the wait.
    m_deadline.reset();
    Log("logged in as '" + m_login + "' to '" + m_database + "' (TDS " + VersionText(m_tokens->TdsVersion()) +
        ", packets of " + std::to_string(packetSize) + " bytes" +
        (request.appName.empty() ? std::string() : ", application '" + request.appName + "'") + ")");
    return true;
}

// Handles one request to its end before reading the next, so the session and the executor are
// never used by two requests at once.
void TdsConnection::Requests() {
    for (;;) {
        const auto message = NextMessage();
        if (!message) return;
        // A cancel belongs to the request during which it was read; left set, it would cancel the
        // next one at its first check.
        m_attentionRead = false;
        if ((message->status & (kStatusResetConnection | kStatusResetKeepingTransaction)) != 0 &&
            message->type != PacketType::Attention) {
            // a pooled connection's reset would leave this session's state behind: said, not pretended
            ResultStream stream(
                *m_tokens, m_writer, m_session->Server().ServerName(), [] { return false; }, [] { return false; });
            // The request that carried the reset flag is not run either. The client gets an error
            // in its place and the connection stays open.
            stream.RefusedError(tsql::errors::NotSupported("Resetting a pooled connection (sp_reset_connection)"));
            stream.Finish(DoneKind::Done);
            continue;
        }
        switch (message->type) {
            case PacketType::SqlBatch:
                RunBatch(*message);
                break;
            case PacketType::Rpc:
                RunRpc(*message);
                break;
            case PacketType::TransactionManager:
                RunTransactionManager(*message);
                break;
            case PacketType::Attention: {
                // nothing runs: the cancel is acknowledged all the same
                ByteWriter out;
                // An attention can cross with the end of the answer it was meant to stop. The
                // client waits for this acknowledgement before it goes on, so it must be sent even
                // then.
                m_tokens->Done(out, DoneKind::Done, kDoneAttention, 0, 0);
                SendTokens(out.Take());
                break;
            }
            default:
                throw ProtocolError("a request of type " + std::to_string(static_cast<int>(message->type)) +
                                    " is not one this server takes after the login");
        }
    }
}

// Asked by the result stream while a batch or call runs. A stopping server counts as a cancel too;
// EndCancelled tells the two apart. Once an attention has been read, the answer stays true until
// the next request.
bool TdsConnection::CancelRequested() {
    if (m_stop.Stopped()) return true;
    if (m_attentionRead) return true;
    // Only looks, without waiting. The first header byte is the packet type, so anything but an
    // attention stays unread, and a header that is only partly there counts as no cancel for now.
    const auto head = m_socket.PeekHeader();
    if (!head || static_cast<std::uint8_t>((*head)[0]) != static_cast<std::uint8_t>(PacketType::Attention))
        return false;
    // the attention packet is read here, so that the next request starts clean
    const auto message = NextMessage();
    m_attentionRead = message && message->type == PacketType::Attention;
    return m_attentionRead;
}

// Runs one batch and turns its failures into error tokens, so the caller can go on to finish the
// answer. Only BatchCancelled leaves by exception. The observer is taken off on that way out as
// well, because the stream lives no longer than the request while the executor stays.
void TdsConnection::Execute(ResultStream& stream, const std::string& batch, std::span<const engine::Value> params) {
    m_executor->Observe(&stream);
    // Compared after a failure: if the count has grown, the client already has the error and a
    // second copy would be wrong.
    const int errors = stream.ErrorCount();
    try {
        m_executor->Run(batch, params);
    } catch (const BatchCancelled&) {
        m_executor->Observe(nullptr);
        throw;
    } catch (const engine::EngineError& error) {
        // the events carried it, unless it failed outside them
        if (stream.ErrorCount() == errors) {
            const auto* server = dynamic_cast<const tsql::errors::ServerError*>(&error);
            // Missing details get SQL Server's usual values for a user error: number 50000,
            // severity 16, state 1.
            stream.ExtraError(error.nativeError() != 0 ? error.nativeError() : 50000, server ? server->severity() : 16,
                              server ? server->state() : 1, error.text());
        }
    } catch (const std::bad_alloc&) {
        stream.ExtraError(701, 17, 1, "There is insufficient system memory to run this query.");
    } catch (const std::exception& error) {
        stream.ExtraError(50000, 16, 1, error.what());
    }
    m_executor->Observe(nullptr);
}

// Must come before the stream is finished, since the tokens belong to the answer still being
// written.
void TdsConnection::SendEnvironmentChanges(ResultStream& stream) {
    const std::string database = m_session->Database().Name();
    if (database != m_database) {
        m_tokens->EnvChangeText(stream.Out(), EnvChange::Database, database, m_database);
        m_database = database;
    }
    const int tranCount = m_session->tranCount;
    // Only the steps between zero and more than zero are announced. From 0 to 2 the client hears
    // one begin, from 2 to 1 nothing, and from 1 to 0 the end, under the number given at the
    // begin.
    if (m_tranCount == 0 && tranCount > 0) {
        ++m_transactions;
        m_tokens->EnvChangeTransaction(stream.Out(), EnvChange::BeginTransaction, m_transactions);
    } else if (m_tranCount > 0 && tranCount == 0) {
        m_tokens->EnvChangeTransaction(
            stream.Out(), stream.HadError() ? EnvChange::RollbackTransaction : EnvChange::CommitTransaction,
            m_transactions);
    }
    m_tranCount = tranCount;
}

void TdsConnection::RunBatch(const Message& message) {
    const std::string text = BatchText(message, m_tokens->TdsVersion());
    if (m_settings.logStatements) Log("batch: " + (m_settings.mask ? m_settings.mask(text) : text));
    // NOCOUNT is passed as a function rather than a value, so a SET NOCOUNT inside the batch can
    // be seen while it runs.
    ResultStream stream(
        *m_tokens, m_writer, m_session->Server().ServerName(), [this] { return m_session->options.noCount; },
        [this] { return CancelRequested(); });
    try {
        Execute(stream, text, {});
    } catch (const BatchCancelled&) {
        EndCancelled(stream, "batch");
        return;
    }
    SendEnvironmentChanges(stream);
    stream.Finish(DoneKind::Done);
}

void TdsConnection::EndCancelled(ResultStream& stream, const char* what) {
    // Checked first, because CancelRequested reports a stopping server and a client's attention
    // alike.
    if (m_stop.Stopped()) {
        // the server is ending, not the client cancelling: it is told so, as SQL Server tells it
        stream.ExtraError(6005, 14, 1, "SHUTDOWN is in progress.");
        stream.Finish(DoneKind::Done);
        throw ServerStopping();
    }
    // Work done before the cancel may have changed the database or the transaction, so the client
    // must hear of it here too.
    SendEnvironmentChanges(stream);
    stream.FinishCancelled();
    Log(std::string("a ") + what + " was cancelled by the client");
}

void TdsConnection::RunTransactionManager(const Message& message) {
    std::string_view payload = message.payload;
    if (m_tokens->TdsVersion() >= kTds72) {
        ByteReader headers(payload);
        const std::uint32_t total = headers.U32("the request's headers");
        if (total < 4 || total > payload.size()) throw ProtocolError("the request's headers claim more than it holds");
        payload.remove_prefix(total);
    }
    ByteReader request(payload);
    const std::uint16_t type = request.U16("the transaction request's type");
    // The cancel check is always false here, so a begin, commit or rollback is not broken off
    // halfway by the client.
    ResultStream stream(
        *m_tokens, m_writer, m_session->Server().ServerName(), [this] { return m_session->options.noCount; },
        [] { return false; });
    // a transaction ended or begun here is announced as such (the batches' rule guesses)
    const auto announce = [&](EnvChange change) {
        const int tranCount = m_session->tranCount;
        // A nested begin, say from 1 to 2, is not announced, nor is a commit that leaves the count
        // above zero. The number is raised only when a begin is really announced.
        if (change == EnvChange::BeginTransaction && m_tranCount == 0 && tranCount > 0)
            m_tokens->EnvChangeTransaction(stream.Out(), change, ++m_transactions);
        else if (change != EnvChange::BeginTransaction && m_tranCount > 0 && tranCount == 0)
            m_tokens->EnvChangeTransaction(stream.Out(), change, m_transactions);
        m_tranCount = tranCount;
    };
    // begin, commit and rollback as their T-SQL statements do; the rest is distributed work
    if (type == 5) {
        request.U8("the isolation level");
        request.BVarchar("the transaction's name");
        Execute(stream, "BEGIN TRANSACTION", {});
        announce(EnvChange::BeginTransaction);
    } else if (type == 7 || type == 8) {
        request.BVarchar("the transaction's name");
        // the drivers' manual-commit mode: a new transaction begins as the old one ends
        const bool beginAgain = !request.AtEnd() && request.U8("the begin flag") != 0;
        // Remembered so that a failed commit or rollback does not start a new transaction. When it
        // succeeds with the flag set, the answer carries the end of transaction 1 and then the
        // beginning of transaction 2.
        const int errors = stream.ErrorCount();
        Execute(stream, type == 7 ? "COMMIT TRANSACTION" : "ROLLBACK TRANSACTION", {});
        announce(type == 7 ? EnvChange::CommitTransaction : EnvChange::RollbackTransaction);
        if (beginAgain && stream.ErrorCount() == errors) {
            Execute(stream, "BEGIN TRANSACTION", {});
            announce(EnvChange::BeginTransaction);
        }
    } else {
        stream.RefusedError(tsql::errors::NotSupported("The transaction manager request " + std::to_string(type) +
                                                       " (distributed transactions, save points)"));
    }
    stream.Finish(DoneKind::Done);
}

}  // namespace sqlstore::local::tds
