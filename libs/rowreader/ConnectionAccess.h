#pragma once

#include <memory>

#include "interfaces/rowreader/rowreader.h"
#include "libs/sqlstore/engine/Engine.h"

namespace rowreader {

// A CConnection over a connection already made (the tests' engines). Destroy it with
// CConnection::Destroy like any other.
struct ConnectionAccess {
    static CConnection* Wrap(std::unique_ptr<sqlstore::engine::Connection> connection);
};

}  // namespace rowreader
