#pragma once

#include <string_view>

#include "libs/sqlstore/local/server/Logins.h"

namespace sqlstore::local::tsql {

// Server-scope rights of a login, read from the catalog at each call, so that a change of
// membership or grant holds from the next statement on.

// Whether the login holds the server permission: sysadmin, CONTROL SERVER (which holds them
// all), securityadmin for ALTER ANY LOGIN, or a grant to the login or to a server role of
// its (public included). A DENY to any of them wins over grants, except for sysadmin.
bool HasServerPermission(const server::Logins& logins, const server::ServerPrincipal& login,
                         std::string_view permission);

// A login that only holders of CONTROL SERVER may reset, enable, disable or rename:
// a sysadmin member or a grantee of CONTROL SERVER.
bool IsPrivilegedLogin(const server::Logins& logins, const server::ServerPrincipal& login);

// Adding or dropping members of a fixed server role: members of that role, and sysadmin;
// sysadmin's own members only by sysadmin.
bool MayChangeServerRole(const server::Logins& logins, const server::ServerPrincipal& login, std::string_view role);

// sys.server_principals: every login sees its own login, the system logins and the fixed
// server roles; the other rows need ALTER ANY LOGIN or VIEW ANY DEFINITION.
bool SeesEveryServerPrincipal(const server::Logins& logins, const server::ServerPrincipal& viewer);
bool SeesServerPrincipalAlways(const server::ServerPrincipal& viewer, const server::ServerPrincipal& principal);

}  // namespace sqlstore::local::tsql
