#pragma once

#include <string>

#include "libs/sqlstore/local/server/Principal.h"

namespace sqlstore::local::server {

// sys.server_principals.type: 'S' SQL login, 'U' OS (integrated) login, 'R' server role.
enum class ServerPrincipalType : char { SqlLogin = 'S', OsLogin = 'U', ServerRole = 'R' };

struct ServerPrincipal : PrincipalRow<ServerPrincipalType, ServerPrincipalType::SqlLogin> {
    std::string sid;  // hex; database users refer to their login by it
    bool isDisabled = false;
    std::string defaultDatabase;  // logins only
    std::string defaultLanguage;  // logins only
    bool checkPolicy = true;      // SQL logins only

    bool isLogin() const { return type != ServerPrincipalType::ServerRole; }
};

// The options of CREATE LOGIN that we keep.
struct LoginOptions {
    std::string defaultDatabase = "master";
    std::string defaultLanguage = "us_english";
    bool checkPolicy = true;
};

// Fixed server roles and well-known principals, with SQL Server's ids.
namespace serverrole {
inline constexpr const char* Public = "public";
inline constexpr const char* Sysadmin = "sysadmin";
inline constexpr const char* Securityadmin = "securityadmin";
inline constexpr const char* Serveradmin = "serveradmin";
inline constexpr const char* Setupadmin = "setupadmin";
inline constexpr const char* Processadmin = "processadmin";
inline constexpr const char* Diskadmin = "diskadmin";
inline constexpr const char* Dbcreator = "dbcreator";
inline constexpr const char* Bulkadmin = "bulkadmin";
}  // namespace serverrole
inline constexpr const char* kSaLogin = "sa";  // principal 1: disabled, without password, sysadmin

}  // namespace sqlstore::local::server
