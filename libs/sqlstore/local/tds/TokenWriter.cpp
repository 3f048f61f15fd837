/*
 * Builds the tokens a TDS server sends: login and environment replies, messages, column
 * descriptions, rows and completion records. Every method appends to the caller's ByteWriter, and
 * the only state is the client's protocol version, which decides field widths and whether the
 * compact row form may be used. Tokens with a length field are opened by BeginSized and closed by
 * EndSized, while the others can be read only through the layout they follow. Rows must be written
 * with the same columns that ColumnMetadata announced, because the client decodes each value by
 * that description.
 */
#include "libs/sqlstore/local/tds/TokenWriter.h"

#include "libs/sqlstore/local/tds/Login7.h"

namespace sqlstore::local::tds {

namespace {

enum Token : std::uint8_t {
    kColMetadata = 0x81,
    kReturnStatus = 0x79,
    kError = 0xAA,
    kInfo = 0xAB,
    kReturnValue = 0xAC,
    kLoginAck = 0xAD,
    kRow = 0xD1,
    kNbcRow = 0xD2,
    kEnvChange = 0xE3,
};

constexpr std::uint16_t kNullable = 0x0001;

// Starts a token with a USHORT length; the returned position is patched once its body is written.
std::size_t BeginSized(ByteWriter& out, std::uint8_t token) {
    out.U8(token);
    const std::size_t at = out.Size();
    out.U16(0);
    return at;
}

// The length leaves out its own two bytes. With the field at offset 1 and three body bytes the
// size is 6, and 6 - 1 - 2 gives 3. The body has to stay below 65,536 bytes to fit the field.
void EndSized(ByteWriter& out, std::size_t at) {
    out.PatchU16(at, static_cast<std::uint16_t>(out.Size() - at - 2));
}

}  // namespace

void TokenWriter::LoginAck(ByteWriter& out, std::string_view programName, int major, int minor, int build) const {
    const std::size_t at = BeginSized(out, kLoginAck);
    out.U8(1);  // SQL_TSQL
    // The version goes out high byte first, unlike the little-endian integers of most other
    // tokens.
    out.U32Be(m_tds);
    out.BVarchar(programName);
    out.U8(static_cast<std::uint8_t>(major));
    out.U8(static_cast<std::uint8_t>(minor));
    // The build number is also sent high byte first: 2000 is 0x07D0 and goes out as 07 D0.
    out.U8(static_cast<std::uint8_t>((build >> 8) & 0xFF));
    out.U8(static_cast<std::uint8_t>(build & 0xFF));
    EndSized(out, at);
}

void TokenWriter::EnvChangeText(ByteWriter& out, EnvChange type, std::string_view now, std::string_view before) const {
    const std::size_t at = BeginSized(out, kEnvChange);
    out.U8(static_cast<std::uint8_t>(type));
    out.BVarchar(now);
    out.BVarchar(before);
    EndSized(out, at);
}

void TokenWriter::EnvChangeCollation(ByteWriter& out) const {
    const std::size_t at = BeginSized(out, kEnvChange);
    out.U8(static_cast<std::uint8_t>(EnvChange::Collation));
    out.U8(sizeof kCollation);
    out.Bytes(std::string_view(kCollation, sizeof kCollation));
    // A zero length stands for an empty old value.
    out.U8(0);
    EndSized(out, at);
}

void TokenWriter::EnvChangeTransaction(ByteWriter& out, EnvChange type, std::uint64_t descriptor) const {
    const std::size_t at = BeginSized(out, kEnvChange);
    out.U8(static_cast<std::uint8_t>(type));
    // The body is a new value followed by an old one, each with a length byte. A begin puts the
    // descriptor in the new value; the other types leave that empty and put it in the old value.
    if (type == EnvChange::BeginTransaction) {
        out.U8(8);
        out.U64(descriptor);
        out.U8(0);
    } else {
        out.U8(0);
        out.U8(8);
        out.U64(descriptor);
    }
    EndSized(out, at);
}

void TokenWriter::Message(ByteWriter& out, std::uint8_t token, const ServerMessage& message) const {
    const std::size_t at = BeginSized(out, token);
    out.U32(static_cast<std::uint32_t>(message.number));
    out.U8(static_cast<std::uint8_t>(message.state));
    out.U8(static_cast<std::uint8_t>(message.severity));
    out.UsVarchar(message.text);
    out.BVarchar(message.serverName);
    out.BVarchar(message.procedure);
    // The line number is four bytes wide from TDS 7.2 on and two before. A wrong width would shift
    // everything the client reads after it.
    if (m_tds >= kTds72)
        out.U32(static_cast<std::uint32_t>(message.line));
    else
        out.U16(static_cast<std::uint16_t>(message.line));
    EndSized(out, at);
}

void TokenWriter::Info(ByteWriter& out, const ServerMessage& message) const {
    Message(out, kInfo, message);
}

void TokenWriter::Error(ByteWriter& out, const ServerMessage& message) const {
    Message(out, kError, message);
}

// Has no length field, so the client relies on the row count being eight bytes from TDS 7.2 on and
// four before.
void TokenWriter::Done(ByteWriter& out, DoneKind kind, std::uint16_t status, std::uint16_t command,
                       std::uint64_t rows) const {
    out.U8(static_cast<std::uint8_t>(kind));
    out.U16(status);
    out.U16(command);
    if (m_tds >= kTds72)
        out.U64(rows);
    else
        out.U32(static_cast<std::uint32_t>(rows));
}

void TokenWriter::ColumnMetadata(ByteWriter& out, const std::vector<Column>& columns) const {
    out.U8(kColMetadata);
    out.U16(static_cast<std::uint16_t>(columns.size()));
    for (const Column& column : columns) {
        if (m_tds >= kTds72)
            out.U32(0);  // user type
        else
            out.U16(0);
        // Each column is announced as nullable whatever its declaration, so a NULL may appear in
        // any of them.
        out.U16(kNullable);
        WriteTypeInfo(out, column.type);
        WriteTableName(out, column.type, m_tds);
        out.BVarchar(column.name);
    }
}

// Needs as many values as columns, since both are walked by the same index.
void TokenWriter::Row(ByteWriter& out, const std::vector<Column>& columns,
                      const std::vector<tsql::SqlValue>& values) const {
    bool anyNull = false;
    for (const auto& value : values) anyNull = anyNull || value.isNull();
    if (anyNull && m_tds >= kTds73B) {
        out.U8(kNbcRow);
        // One bit per column, lowest bit first, rounded up to whole bytes. Ten columns take (10 +
        // 7) / 8 = 2 bytes, and a NULL in column index 9 sets bit 1 of byte 1. Values marked here
        // are left out of the row altogether.
        std::string bitmap((columns.size() + 7) / 8, '\0');
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i].isNull()) bitmap[i / 8] = static_cast<char>(bitmap[i / 8] | (1 << (i % 8)));
        out.Bytes(bitmap);
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (!values[i].isNull()) WriteValue(out, columns[i].type, values[i]);
        return;
    }
    out.U8(kRow);
    for (std::size_t i = 0; i < columns.size(); ++i) WriteValue(out, columns[i].type, values[i]);
}

void TokenWriter::ReturnStatus(ByteWriter& out, std::int32_t status) const {
    out.U8(kReturnStatus);
    out.U32(static_cast<std::uint32_t>(status));
}

// Describes and carries one value in a single token, so the type information comes directly before
// the data.
void TokenWriter::ReturnValue(ByteWriter& out, std::uint16_t ordinal, std::string_view name, const WireType& type,
                              const tsql::SqlValue& value) const {
    out.U8(kReturnValue);
    out.U16(ordinal);
    out.BVarchar(name);
    out.U8(0x01);  // an output parameter
    if (m_tds >= kTds72)
        out.U32(0);
    else
        out.U16(0);
    out.U16(kNullable);
    WriteTypeInfo(out, type);
    WriteValue(out, type, value);
}

}  // namespace sqlstore::local::tds
