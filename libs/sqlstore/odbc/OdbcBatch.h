#pragma once

#include <span>
#include <string_view>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/odbc/OdbcHandle.h"

namespace sqlstore::odbc {

// Runs one batch on a fresh statement handle: binds the parameters as text, executes it
// with SQLExecDirect and drains every result set, count and message (SQLMoreResults).
// An error from any of those calls throws engine::EngineError.
engine::BatchResult RunBatch(OdbcHandle& statement, std::string_view batch, std::span<const engine::Value> params);

}  // namespace sqlstore::odbc
