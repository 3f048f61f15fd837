#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "libs/sqlstore/local/tds/ByteWriter.h"
#include "libs/sqlstore/local/tds/Packet.h"
#include "libs/sqlstore/local/tds/TokenWriter.h"
#include "libs/sqlstore/local/tsql/exec/BatchObserver.h"

namespace sqlstore::local::tds {

// Thrown through the executor when the client's attention (or the server's end) cancels a
// batch: it is no T-SQL error, so no TRY block catches it.
class BatchCancelled : public std::runtime_error {
public:
    BatchCancelled() : std::runtime_error("the batch was cancelled") {}
};

// Turns one request's events into tokens, in the order the batch makes them, and sends
// them as packets fill. DONE tokens follow the statements that count rows, as SET NOCOUNT
// says; the request's last DONE (or DONEPROC) is written by Finish.
class ResultStream : public tsql::BatchObserver {
public:
    // noCount: reads the session's SET NOCOUNT when a statement ends. cancelled: whether the
    // client's attention or the server's end has come, asked between statements and rows.
    ResultStream(const TokenWriter& tokens, PacketWriter& packets, std::string serverName,
                 std::function<bool()> noCount, std::function<bool()> cancelled);

    void ResultColumns(const std::vector<std::string>& names,
                       const std::vector<std::optional<tsql::DataType>>& types) override;
    void Row(const std::vector<tsql::SqlValue>& values) override;
    void Message(const std::string& text, long number, int severity, int state) override;
    void Error(const tsql::errors::ServerError& error) override;
    void Count(long long rows, bool inModule) override;
    void StatementStarting() override;

    // The result set whose first column has this name is not sent: its rows go to onRow.
    void Capture(std::string columnName, std::function<void(const std::vector<tsql::SqlValue>&)> onRow);
    // An error the engine did not report through the events (a failure outside T-SQL).
    void ExtraError(long number, int severity, int state, const std::string& text);
    // Tokens written between the events (ENVCHANGE, RETURNVALUE, RETURNSTATUS).
    ByteWriter& Out() {
        SendResultSet();
        return m_out;
    }
    void Flush();
    bool HadError() const { return m_errors > 0; }
    int ErrorCount() const { return m_errors; }
    // A ServerError of the engine's catalogue that the request gives without running T-SQL.
    void RefusedError(const tsql::errors::ServerError& error) { Error(error); }
    // The request's last token: DONE (a batch) or DONEPROC (an RPC), then the end of message.
    void Finish(DoneKind kind);
    // After a cancel: what was not sent is dropped and DONE with the attention bit ends it.
    void FinishCancelled();

private:
    void CloseErrorStatement();
    // The result set gathered so far: its COLMETADATA, fitted to its rows, and the rows.
    void SendResultSet();
    void CheckCancelled();

    const TokenWriter& m_tokens;
    PacketWriter& m_packets;
    std::string m_serverName;
    std::function<bool()> m_noCount;
    std::function<bool()> m_cancelled;
    bool m_cancelSeen = false;
    unsigned m_rowsSinceCheck = 0;
    ByteWriter m_out;
    std::vector<Column> m_columns;
    std::vector<std::vector<tsql::SqlValue>> m_rows;  // of the result set not yet sent
    bool m_resultSetOpen = false;
    bool m_afterResultSet = false;
    bool m_pendingError = false;  // an error whose statement has had no DONE yet
    bool m_pendingInModule = false;
    int m_errors = 0;
    std::string m_captureName;
    std::function<void(const std::vector<tsql::SqlValue>&)> m_captureRow;
    bool m_capturing = false;
};

}  // namespace sqlstore::local::tds
