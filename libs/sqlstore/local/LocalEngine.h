#pragma once

#include <memory>

#include "libs/apputil/ConnectionText.h"
#include "libs/sqlstore/engine/Engine.h"

namespace sqlstore::local {

// A connection to a database of a local server folder (keys ServerFolder, Database,
// UID, PWD, Trusted_Connection). Throws engine::ConnectError.
std::unique_ptr<engine::Connection> openLocalConnection(const apputil::ConnectionTextFields& fields);

}  // namespace sqlstore::local
