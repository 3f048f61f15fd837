#pragma once

#include <memory>
#include <string>

#include "interfaces/sqlstore/sqlstore.h"
#include "libs/sqlstore/engine/Engine.h"

// What a DB::Database holds: its connection (none once closed) and its exclusive use.
struct DB::Database::Impl {
    std::unique_ptr<sqlstore::engine::Connection> connection;
    bool exclusive = false;
    unsigned nextCursor = 0;

    // The open connection; raises _com_error once closed.
    sqlstore::engine::Connection& Open();
    // A cursor name unique on this connection.
    std::string NewCursorName();
    // Multi-user use again, and the connection ended. Never throws.
    void End() noexcept;
};
