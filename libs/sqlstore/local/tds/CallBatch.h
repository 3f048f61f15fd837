#pragma once

#include <optional>
#include <string>
#include <vector>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tds/RpcRequest.h"

namespace sqlstore::local::tds {

// An RPC as the engine runs it: a batch of the server's own text that declares a variable
// per argument (its value bound to a marker, never put into the text), calls the procedure
// and selects the return status and the OUTPUT values under a column name the client cannot
// know, so that the connection takes that row for RETURNSTATUS and RETURNVALUE.
struct CallBatch {
    std::string text;
    std::vector<engine::Value> values;
    std::vector<std::size_t> outputs;  // the arguments whose values the last row returns, in order
};

// procedure: the client's name ("dbo.p", "[dbo].[p]", "sp_executesql"). Throws
// engine::EngineError for a name or parameter name T-SQL would not take.
CallBatch MakeCallBatch(const std::string& procedure, const std::vector<RpcParameter>& arguments,
                        const std::string& outputsColumn);

// The value as a marker carries it: bytes as they are, numbers as text.
engine::Value MarkerValue(const tsql::SqlValue& value);

}  // namespace sqlstore::local::tds
