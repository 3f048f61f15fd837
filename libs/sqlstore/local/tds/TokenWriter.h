#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/sqlstore/local/tds/ByteWriter.h"
#include "libs/sqlstore/local/tds/TypeEncoding.h"
#include "libs/sqlstore/local/tsql/types/SqlValue.h"

namespace sqlstore::local::tds {

// DONE, DONEPROC and DONEINPROC status bits.
inline constexpr std::uint16_t kDoneFinal = 0x00;
inline constexpr std::uint16_t kDoneMore = 0x01;
inline constexpr std::uint16_t kDoneError = 0x02;
inline constexpr std::uint16_t kDoneInTransaction = 0x04;
inline constexpr std::uint16_t kDoneCount = 0x10;
inline constexpr std::uint16_t kDoneAttention = 0x20;
inline constexpr std::uint16_t kDoneServerError = 0x100;

enum class DoneKind : std::uint8_t { Done = 0xFD, DoneProc = 0xFE, DoneInProc = 0xFF };

// ENVCHANGE types the server sends.
enum class EnvChange : std::uint8_t {
    Database = 1,
    Language = 2,
    PacketSize = 4,
    Collation = 7,
    BeginTransaction = 8,
    CommitTransaction = 9,
    RollbackTransaction = 10,
};

// An INFO or ERROR as the client receives it.
struct ServerMessage {
    long number = 0;
    int state = 1;
    int severity = 0;  // class
    std::string text;
    std::string serverName;
    std::string procedure;
    long line = 0;
};

struct Column {
    std::string name;
    WireType type;
};

// Writes the server's tokens for one client's TDS version.
class TokenWriter {
public:
    explicit TokenWriter(std::uint32_t tdsVersion) : m_tds(tdsVersion) {}

    std::uint32_t TdsVersion() const { return m_tds; }

    void LoginAck(ByteWriter& out, std::string_view programName, int major, int minor, int build) const;
    void EnvChangeText(ByteWriter& out, EnvChange type, std::string_view now, std::string_view before) const;
    void EnvChangeCollation(ByteWriter& out) const;
    // Begin: the new transaction's descriptor; commit and rollback: the one that ended.
    void EnvChangeTransaction(ByteWriter& out, EnvChange type, std::uint64_t descriptor) const;
    void Info(ByteWriter& out, const ServerMessage& message) const;
    void Error(ByteWriter& out, const ServerMessage& message) const;
    void Done(ByteWriter& out, DoneKind kind, std::uint16_t status, std::uint16_t command, std::uint64_t rows) const;
    void ColumnMetadata(ByteWriter& out, const std::vector<Column>& columns) const;
    // ROW, or NBCROW when a value is NULL and the client knows it.
    void Row(ByteWriter& out, const std::vector<Column>& columns, const std::vector<tsql::SqlValue>& values) const;
    void ReturnStatus(ByteWriter& out, std::int32_t status) const;
    void ReturnValue(ByteWriter& out, std::uint16_t ordinal, std::string_view name, const WireType& type,
                     const tsql::SqlValue& value) const;

private:
    void Message(ByteWriter& out, std::uint8_t token, const ServerMessage& message) const;

    std::uint32_t m_tds;
};

}  // namespace sqlstore::local::tds
