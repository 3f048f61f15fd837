#pragma once

#include <memory>

#include "libs/apputil/ConnectionText.h"
#include "libs/sqlstore/engine/Engine.h"

namespace sqlstore::odbc {

// A connection through unixODBC (keys Driver, Server, Port, Instance, Database, UID, PWD,
// Trusted_Connection, Encrypt, TrustServerCertificate, LoginTimeout).
// Throws engine::ConnectError.
std::unique_ptr<engine::Connection> openOdbcConnection(const apputil::ConnectionTextFields& fields);

}  // namespace sqlstore::odbc
