#pragma once

#include <string>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/errors/ServerError.h"

struct sqlite3;

namespace sqlstore::local::server {

// SQL Server's number and state for a write that found no room.
inline constexpr long kDiskFullNumber = 1105;
inline constexpr const char* kDiskFullState = "42000";

// Whether db's last failure was a full disk: SQLITE_FULL (which a size cap gives too), or an
// I/O error whose system error says so.
bool IsDiskFull(sqlite3* db);

// The error for a write to db's file that found the disk full, naming the file.
tsql::errors::ServerError DiskFullError(sqlite3* db);

}  // namespace sqlstore::local::server
