#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/sqlstore/local/server/Permissions.h"
#include "libs/sqlstore/local/server/ServerPrincipal.h"

namespace sqlstore::local::server {

class SqliteFile;

// Logins, server roles and server-level permissions of one server's catalog. Names
// ignore case. Errors throw engine::EngineError in SQL Server's words; a refused
// authentication throws engine::ConnectError "Login failed for user 'X'.". No message
// ever carries a password.
class Logins {
public:
    explicit Logins(SqliteFile& catalog) : m_catalog(catalog) {}

    // CREATE LOGIN name WITH PASSWORD: the password is kept only as a salted hash.
    ServerPrincipal CreateSqlLogin(std::string_view name, std::string_view password, const LoginOptions& options = {});
    // CREATE LOGIN [osuser] FROM WINDOWS: an integrated login for an OS account.
    ServerPrincipal CreateOsLogin(std::string_view osAccount, const LoginOptions& options = {});
    // DROP LOGIN; also ends its role memberships and server permissions.
    void DropLogin(std::string_view name);
    void AlterPassword(std::string_view name, std::string_view newPassword);
    // ALTER LOGIN ... WITH NAME: a SQL login's new name; users keep their login by its sid.
    void RenameLogin(std::string_view name, std::string_view newName);
    // Whether password is the SQL login's current one (ALTER LOGIN ... OLD_PASSWORD).
    bool PasswordMatches(std::string_view name, std::string_view password) const;
    void SetDisabled(std::string_view name, bool disabled);

    std::optional<ServerPrincipal> FindPrincipal(std::string_view name) const;
    std::optional<ServerPrincipal> FindLoginBySid(std::string_view sid) const;
    bool LoginExists(std::string_view name) const;
    // sys.server_principals: logins and roles, by principal_id.
    std::vector<ServerPrincipal> ListPrincipals() const;

    // The enabled SQL login whose password matches, or ConnectError.
    ServerPrincipal Authenticate(std::string_view user, std::string_view password) const;
    // The enabled integrated login of the process's OS account, or ConnectError.
    ServerPrincipal AuthenticateIntegrated() const;

    // Server roles: sp_addsrvrolemember / ALTER SERVER ROLE ... ADD|DROP MEMBER.
    void CreateServerRole(std::string_view name);
    void AddRoleMember(std::string_view role, std::string_view member);
    void DropRoleMember(std::string_view role, std::string_view member);
    // IS_SRVROLEMEMBER: nullopt when role or login is unknown (SQL Server's NULL).
    std::optional<bool> IsRoleMember(std::string_view role, std::string_view login) const;
    std::vector<std::string> RolesOf(std::string_view login) const;
    bool IsSysadmin(std::string_view login) const { return IsRoleMember(serverrole::Sysadmin, login).value_or(false); }

    // GRANT/DENY/REVOKE <permission> TO login (server scope, e.g. VIEW SERVER STATE).
    struct ServerPermission {
        std::string permission;  // upper case, single blanks: "VIEW SERVER STATE"
        std::string grantee;
        PermissionState state = PermissionState::Grant;
    };
    void GrantServerPermission(std::string_view permission, std::string_view grantee, bool withGrantOption = false);
    void DenyServerPermission(std::string_view permission, std::string_view grantee);
    void RevokeServerPermission(std::string_view permission, std::string_view grantee);
    std::vector<ServerPermission> ListServerPermissions() const;

private:
    ServerPrincipal Create(std::string_view name, ServerPrincipalType type, const std::optional<std::string>& hash,
                           const LoginOptions& options);
    ServerPrincipal RequireLogin(std::string_view name) const;
    void SetPermission(std::string_view permission, std::string_view grantee, std::optional<PermissionState> state);

    SqliteFile& m_catalog;
};

}  // namespace sqlstore::local::server
