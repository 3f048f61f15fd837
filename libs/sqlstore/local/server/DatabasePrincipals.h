#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/sqlstore/local/server/DatabasePrincipal.h"

namespace sqlstore::local::server {

class SqliteFile;

// The principal_id of a user or role of the database, or the error that there is none.
std::int64_t DatabasePrincipalId(const SqliteFile& file, std::string_view name);

// Users, database roles and role members of one database. Names ignore case. Errors
// throw engine::EngineError in SQL Server's words.
class DatabasePrincipals {
public:
    explicit DatabasePrincipals(SqliteFile& file) : m_file(file) {}

    // CREATE USER name [FOR LOGIN ...] [WITH DEFAULT_SCHEMA]; loginSid empty: WITHOUT LOGIN.
    // A login may have one user per database: a second is refused.
    DatabasePrincipal CreateUser(std::string_view name, const std::optional<std::string>& loginSid,
                                 DatabasePrincipalType type = DatabasePrincipalType::SqlUser,
                                 std::string_view defaultSchema = "dbo");
    // DROP USER: refused while the user owns a schema or is a fixed principal.
    void DropUser(std::string_view name);
    DatabasePrincipal CreateRole(std::string_view name, std::string_view owner = "dbo");
    void DropRole(std::string_view name);

    std::optional<DatabasePrincipal> Find(std::string_view name) const;
    std::optional<DatabasePrincipal> FindById(std::int64_t principalId) const;
    // The user mapped to a login (dbo for the database owner's login).
    std::optional<DatabasePrincipal> FindUserForLogin(std::string_view loginSid) const;
    std::vector<DatabasePrincipal> List() const;  // sys.database_principals, by principal_id

    // sp_addrolemember / ALTER ROLE ... ADD|DROP MEMBER.
    void AddRoleMember(std::string_view role, std::string_view member);
    void DropRoleMember(std::string_view role, std::string_view member);
    // IS_MEMBER-like: nullopt when either name is unknown.
    std::optional<bool> IsRoleMember(std::string_view role, std::string_view member) const;
    std::vector<std::string> RoleMembers(std::string_view role) const;

    // The database owner: dbo's login sid (ALTER AUTHORIZATION ON DATABASE / sp_changedbowner).
    std::optional<std::string> OwnerSid() const;
    void SetOwnerSid(const std::string& loginSid);

private:
    DatabasePrincipal Require(std::string_view name) const;
    // Drops a user or role with its memberships and permissions; refused while it owns a schema.
    void Remove(const DatabasePrincipal& principal);
    SqliteFile& m_file;
};

}  // namespace sqlstore::local::server
