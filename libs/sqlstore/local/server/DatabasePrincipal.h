#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "libs/sqlstore/local/server/Principal.h"

namespace sqlstore::local::server {

// sys.database_principals.type: 'S' SQL user, 'U' OS user, 'R' database role.
enum class DatabasePrincipalType : char { SqlUser = 'S', OsUser = 'U', DatabaseRole = 'R' };

struct DatabasePrincipal : PrincipalRow<DatabasePrincipalType, DatabasePrincipalType::SqlUser> {
    std::optional<std::string> sid;                 // the login's sid; none for roles and users without login
    std::string defaultSchema;                      // users only
    std::optional<std::int64_t> owningPrincipalId;  // roles only
};

// The fixed principals every database has, with SQL Server's ids.
namespace dbprincipal {
inline constexpr const char* Dbo = "dbo";                               // 1: the database owner's user
inline constexpr const char* Guest = "guest";                           // 2
inline constexpr const char* InformationSchema = "INFORMATION_SCHEMA";  // 3
inline constexpr const char* Sys = "sys";                               // 4
inline constexpr const char* Public = "public";                         // 0
inline constexpr const char* DbOwner = "db_owner";                      // 16384
inline constexpr const char* DbAccessadmin = "db_accessadmin";
inline constexpr const char* DbSecurityadmin = "db_securityadmin";
inline constexpr const char* DbDdladmin = "db_ddladmin";
inline constexpr const char* DbBackupoperator = "db_backupoperator";
inline constexpr const char* DbDatareader = "db_datareader";
inline constexpr const char* DbDatawriter = "db_datawriter";
inline constexpr const char* DbDenydatareader = "db_denydatareader";
inline constexpr const char* DbDenydatawriter = "db_denydatawriter";
}  // namespace dbprincipal

}  // namespace sqlstore::local::server
