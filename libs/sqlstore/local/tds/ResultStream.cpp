/*
 * Writes a batch's events as tokens into m_out, which Flush hands to the packet writer. Two things
 * are held back: a result set's rows, because its metadata depends on all of them, and the DONE
 * after an error, because it may turn out to be the request's last. The next event that writes a
 * token therefore first settles both through CloseErrorStatement. Errors and a seen cancel are
 * never reset, so an object serves one request, which ends with either Finish or FinishCancelled.
 */
#include "libs/sqlstore/local/tds/ResultStream.h"

#include "libs/sqlstore/local/tds/ColumnFit.h"

namespace sqlstore::local::tds {

namespace {

constexpr std::uint16_t kSelectCommand = 0xC1;
// Output is sent once this much has gathered; a packet fills on its own too.
constexpr std::size_t kFlushBytes = 32 * 1024;
// Rows sent between two looks for the client's attention.
constexpr unsigned kRowsBetweenChecks = 128;

}  // namespace

ResultStream::ResultStream(const TokenWriter& tokens, PacketWriter& packets, std::string serverName,
                           std::function<bool()> noCount, std::function<bool()> cancelled)
    : m_tokens(tokens),
      m_packets(packets),
      m_serverName(std::move(serverName)),
      m_noCount(std::move(noCount)),
      m_cancelled(std::move(cancelled)) {}

void ResultStream::CheckCancelled() {
    m_rowsSinceCheck = 0;
    // Once a cancel has been seen it stays: later checks throw without asking the callback again.
    if (m_cancelSeen || m_cancelled()) {
        m_cancelSeen = true;
        throw BatchCancelled();
    }
}

void ResultStream::StatementStarting() {
    CheckCancelled();
}

void ResultStream::SendResultSet() {
    if (!m_resultSetOpen) return;
    // Cleared before anything is written, because Flush below calls this method again. That inner
    // call must return at once and leave m_rows alone while the loop runs over it.
    m_resultSetOpen = false;
    FitColumns(m_columns, m_rows, m_tokens.TdsVersion());
    m_tokens.ColumnMetadata(m_out, m_columns);
    for (const auto& row : m_rows) {
        m_tokens.Row(m_out, m_columns, row);
        if (m_out.Size() >= kFlushBytes) Flush();
    }
    m_rows.clear();
}

// The rows go first, since they came before whatever the caller is about to write. The DONE for
// the error carries the more bit, as another token will follow it.
void ResultStream::CloseErrorStatement() {
    SendResultSet();
    if (!m_pendingError) return;
    m_tokens.Done(m_out, m_pendingInModule ? DoneKind::DoneInProc : DoneKind::Done, kDoneMore | kDoneError, 0, 0);
    m_pendingError = false;
}

void ResultStream::ResultColumns(const std::vector<std::string>& names,
                                 const std::vector<std::optional<tsql::DataType>>& types) {
    CheckCancelled();
    CloseErrorStatement();
    // Only the first column's name is compared. A captured set opens no result set, and capturing
    // lasts until the next Count.
    m_capturing = !m_captureName.empty() && !names.empty() && names[0] == m_captureName;
    if (m_capturing) return;
    m_columns.clear();
    // A name without a matching entry in types gets the wire type for an unknown data type.
    for (std::size_t i = 0; i < names.size(); ++i)
        m_columns.push_back(
            Column{names[i], WireTypeFor(i < types.size() ? types[i] : std::nullopt, m_tokens.TdsVersion())});
    // its metadata goes with its rows, once their lengths are known
    m_resultSetOpen = true;
    m_afterResultSet = true;
}

void ResultStream::Row(const std::vector<tsql::SqlValue>& values) {
    // The 128th row since the last check triggers the next one, so a long result can be stopped
    // midway.
    if (++m_rowsSinceCheck >= kRowsBetweenChecks) CheckCancelled();
    if (m_capturing) {
        m_captureRow(values);
        return;
    }
    // FitColumns indexes every row by column, so a row of another width must not get into m_rows.
    if (values.size() != m_columns.size()) throw engine::EngineError("A row does not match its result set's columns.");
    m_rows.push_back(values);
}

void ResultStream::Message(const std::string& text, long number, int severity, int state) {
    CloseErrorStatement();
    ServerMessage message;
    message.number = number;
    // the server reports severity 10 as 0 to its clients
    message.severity = severity == 10 ? 0 : severity;
    message.state = state;
    message.text = text;
    message.serverName = m_serverName;
    m_tokens.Info(m_out, message);
}

void ResultStream::Error(const tsql::errors::ServerError& error) {
    CloseErrorStatement();
    ServerMessage message;
    message.number = error.nativeError();
    message.severity = error.severity();
    message.state = error.state();
    message.text = error.text();
    message.serverName = m_serverName;
    message.procedure = error.procedure();
    message.line = error.line();
    m_tokens.Error(m_out, message);
    // Remembered instead of written: the next event sends a DONE with the error bit, or Finish
    // puts that bit on the final one.
    m_pendingError = true;
    ++m_errors;
}

void ResultStream::ExtraError(long number, int severity, int state, const std::string& text) {
    CloseErrorStatement();
    ServerMessage message;
    message.number = number;
    message.severity = severity;
    message.state = state;
    message.text = text;
    message.serverName = m_serverName;
    m_tokens.Error(m_out, message);
    m_pendingError = true;
    ++m_errors;
}

// The rows this count belongs to are sent by CloseErrorStatement, ahead of the DONE.
void ResultStream::Count(long long rows, bool inModule) {
    CheckCancelled();
    CloseErrorStatement();
    // A captured set stays wholly unseen by the client, so its count gives no DONE either.
    if (m_capturing) {
        m_capturing = false;
        return;
    }
    std::uint16_t status = kDoneMore;
    // Under SET NOCOUNT the DONE is still sent, only without the bit that marks its count as
    // valid.
    if (!m_noCount()) status |= kDoneCount;
    m_tokens.Done(m_out, inModule ? DoneKind::DoneInProc : DoneKind::Done, status,
                  m_afterResultSet ? kSelectCommand : 0, static_cast<std::uint64_t>(rows < 0 ? 0 : rows));
    m_afterResultSet = false;
    m_pendingInModule = inModule;
}

void ResultStream::Capture(std::string columnName, std::function<void(const std::vector<tsql::SqlValue>&)> onRow) {
    m_captureName = std::move(columnName);
    m_captureRow = std::move(onRow);
}

// Closes the open result set, so it belongs after that set's last row.
void ResultStream::Flush() {
    SendResultSet();
    m_packets.Append(m_out.Data());
    m_out.Clear();
}

void ResultStream::Finish(DoneKind kind) {
    SendResultSet();
    // A pending error needs no DONE of its own here. One error anywhere in the request is enough
    // to mark the final token.
    const std::uint16_t status = (m_pendingError || m_errors > 0) ? kDoneError : kDoneFinal;
    m_pendingError = false;
    m_tokens.Done(m_out, kind, status, 0, 0);
    // The tokens must reach the packet writer before its Finish, which sends what it holds as the
    // last packet.
    Flush();
    m_packets.Finish();
}

void ResultStream::FinishCancelled() {
    // The set must be closed before Flush, which would otherwise write metadata for the rows just
    // dropped. Packets already sent stay sent, and the attention DONE ends the same message.
    m_resultSetOpen = false;
    m_rows.clear();
    m_out.Clear();
    m_packets.Discard();
    m_tokens.Done(m_out, DoneKind::Done, kDoneAttention, 0, 0);
    Flush();
    m_packets.Finish();
}

}  // namespace sqlstore::local::tds
