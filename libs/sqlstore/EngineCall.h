#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "libs/sqlstore/engine/Engine.h"

// The one place where an engine's errors become the library's: _com_error carrying the
// server's message as its description.
namespace sqlstore {

[[noreturn]] void RaiseComError(const std::string& description);

// Runs one batch; an EngineError is raised as _com_error.
engine::BatchResult RunBatch(engine::Connection& connection, std::string_view batch,
                             std::span<const engine::Value> params = {});

// Opens a connection from a connection text; a refused connection is raised as _com_error.
std::unique_ptr<engine::Connection> ConnectOrRaise(std::string_view connectionText);

}  // namespace sqlstore
