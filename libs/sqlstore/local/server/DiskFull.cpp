#include "libs/sqlstore/local/server/DiskFull.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

#include <sqlite3.h>

#include <cerrno>

namespace sqlstore::local::server {

bool IsDiskFull(sqlite3* db) {
    if (!db) return false;
    const int code = sqlite3_extended_errcode(db) & 0xff;
    if (code == SQLITE_FULL) return true;
    if (code != SQLITE_IOERR) return false;
    const int system = sqlite3_system_errno(db);
    return system == ENOSPC || system == EDQUOT;
}

tsql::errors::ServerError DiskFullError(sqlite3* db) {
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    const std::string where = file && *file ? std::string(" to '") + file + "'" : std::string();
    return tsql::errors::FileDiskFull(where);
}

}  // namespace sqlstore::local::server
