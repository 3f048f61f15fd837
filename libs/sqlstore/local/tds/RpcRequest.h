#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/sqlstore/local/tds/TypeEncoding.h"
#include "libs/sqlstore/local/tsql/types/DataType.h"
#include "libs/sqlstore/local/tsql/types/SqlValue.h"

namespace sqlstore::local::tds {

// The system procedures an RPC may name by number.
enum class ProcedureId : std::uint16_t {
    ExecuteSql = 10,
    Prepare = 11,
    Execute = 12,
    PrepareExecute = 13,
    PrepareExecuteRpc = 14,
    Unprepare = 15,
};

struct RpcParameter {
    std::string name;  // "@name", or empty for a parameter by position
    bool output = false;
    bool byDefault = false;
    WireType type;  // as the client declared it; an OUTPUT value returns in it
    tsql::SqlValue value;
};

struct RpcCall {
    std::string procedure;  // empty when named by number
    std::optional<std::uint16_t> procedureId;
    std::vector<RpcParameter> parameters;
};

// The calls of an RPC request (after ALL_HEADERS for TDS 7.2 and later), in order.
// Throws ProtocolError for malformed bytes; a type this server does not read (XML, UDT,
// table-valued, sql_variant) is ProtocolError too, naming it.
std::vector<RpcCall> ParseRpcRequest(std::string_view payload, std::uint32_t tdsVersion);

}  // namespace sqlstore::local::tds
