#include "libs/sqlstore/local/server/Logins.h"

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/CatalogTime.h"
#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/server/OsAccount.h"
#include "libs/sqlstore/local/server/PasswordHash.h"
#include "libs/sqlstore/local/server/RoleMemberTable.h"
#include "libs/sqlstore/local/server/Permissions.h"
#include "libs/sqlstore/local/server/Sid.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"
#include "libs/sqlstore/local/server/SqliteFile.h"

namespace sqlstore::local::server {
namespace {

constexpr const char* kPrincipalColumns =
    "principal_id, name, type, sid, is_disabled, is_fixed_role, default_database, default_language, check_policy, "
    "create_date, modify_date";

ServerPrincipal ReadPrincipal(const SqliteStatement& row) {
    ServerPrincipal p;
    p.principalId = row.number(0);
    p.name = row.text(1);
    p.type = static_cast<ServerPrincipalType>(row.text(2).at(0));
    p.sid = row.text(3);
    p.isDisabled = row.number(4) != 0;
    p.isFixedRole = row.number(5) != 0;
    p.defaultDatabase = row.text(6);
    p.defaultLanguage = row.text(7);
    p.checkPolicy = row.number(8) != 0;
    p.createDate = row.text(9);
    p.modifyDate = row.text(10);
    return p;
}

RoleMemberTable Members(const SqliteFile& catalog) {
    return RoleMemberTable(catalog, "server_role_members");
}

[[noreturn]] void LoginFailed(std::string_view user) {
    throw tsql::errors::AsConnectError(tsql::errors::LoginFailed(user));
}

}  // namespace

ServerPrincipal Logins::Create(std::string_view name, ServerPrincipalType type, const std::optional<std::string>& hash,
                               const LoginOptions& options) {
    CheckName(name, type == ServerPrincipalType::ServerRole ? "server role" : "login");
    SqliteTransaction transaction(m_catalog);
    if (FindPrincipal(name)) throw tsql::errors::ServerPrincipalExists(name);
    SqliteStatement insert(
        m_catalog,
        std::string("INSERT INTO server_principals (principal_id, name, type, sid, password_hash, "
                    "default_database, default_language, check_policy, create_date, modify_date) "
                    "VALUES ((SELECT max(coalesce(max(principal_id) + 1, 256), 256) FROM server_principals), "
                    "?, ?, ?, ?, ?, ?, ?, ") +
            kNowSql + ", " + kNowSql + ")");
    insert.bind(1, name).bind(2, std::string(1, static_cast<char>(type))).bind(3, NewSid()).bind(4, hash);
    if (type == ServerPrincipalType::ServerRole)
        insert.bind(5, std::string_view()).bind(6, std::string_view()).bind(7, std::int64_t{0});
    else
        insert.bind(5, options.defaultDatabase)
            .bind(6, options.defaultLanguage)
            .bind(7, std::int64_t{options.checkPolicy});
    insert.run();
    transaction.commit();
    return *FindPrincipal(name);
}

ServerPrincipal Logins::CreateSqlLogin(std::string_view name, std::string_view password, const LoginOptions& options) {
    return Create(name, ServerPrincipalType::SqlLogin, HashPassword(password), options);
}

ServerPrincipal Logins::CreateOsLogin(std::string_view osAccount, const LoginOptions& options) {
    if (!OsAccountExists(std::string(osAccount))) throw tsql::errors::OsUserNotFound(osAccount);
    return Create(osAccount, ServerPrincipalType::OsLogin, std::nullopt, options);
}

void Logins::CreateServerRole(std::string_view name) {
    Create(name, ServerPrincipalType::ServerRole, std::nullopt, {});
}

ServerPrincipal Logins::RequireLogin(std::string_view name) const {
    auto principal = FindPrincipal(name);
    if (!principal || !principal->isLogin()) ThrowMissingOrDenied("alter the login", name);
    return *principal;
}

void Logins::DropLogin(std::string_view name) {
    SqliteTransaction transaction(m_catalog);
    auto principal = FindPrincipal(name);
    if (!principal || !principal->isLogin()) ThrowMissingOrDenied("drop the login", name);
    if (principal->principalId == 1) throw tsql::errors::AdministratorNotDropped(principal->name);
    for (const char* sql : {"DELETE FROM server_role_members WHERE member_principal_id = ?",
                            "DELETE FROM server_permissions WHERE grantee_principal_id = ?",
                            "DELETE FROM server_principals WHERE principal_id = ?"})
        SqliteStatement(m_catalog, sql).bind(1, principal->principalId).run();
    transaction.commit();
}

void Logins::AlterPassword(std::string_view name, std::string_view newPassword) {
    const std::string hash = HashPassword(newPassword);
    SqliteTransaction transaction(m_catalog);
    const auto login = RequireLogin(name);
    if (login.type != ServerPrincipalType::SqlLogin) throw tsql::errors::IntegratedLoginPassword(login.name);
    SqliteStatement(m_catalog, std::string("UPDATE server_principals SET password_hash = ?, modify_date = ") + kNowSql +
                                   " WHERE principal_id = ?")
        .bind(1, hash)
        .bind(2, login.principalId)
        .run();
    transaction.commit();
}

void Logins::RenameLogin(std::string_view name, std::string_view newName) {
    CheckName(newName, "login");
    SqliteTransaction transaction(m_catalog);
    const auto login = RequireLogin(name);
    if (login.type != ServerPrincipalType::SqlLogin)
        throw tsql::errors::NotSupported("Renaming the integrated login '" + login.name + "'");
    const auto existing = FindPrincipal(newName);
    if (existing && existing->principalId != login.principalId) throw tsql::errors::ServerPrincipalExists(newName);
    SqliteStatement(m_catalog, std::string("UPDATE server_principals SET name = ?, modify_date = ") + kNowSql +
                                   " WHERE principal_id = ?")
        .bind(1, newName)
        .bind(2, login.principalId)
        .run();
    transaction.commit();
}

bool Logins::PasswordMatches(std::string_view name, std::string_view password) const {
    SqliteStatement query(m_catalog,
                          "SELECT password_hash FROM server_principals WHERE name = ? COLLATE NOCASE AND type = 'S'");
    query.bind(1, name);
    if (!query.step()) return false;
    const auto hash = query.optionalText(0);
    return hash && VerifyPassword(*hash, password);
}

void Logins::SetDisabled(std::string_view name, bool disabled) {
    SqliteTransaction transaction(m_catalog);
    const auto login = RequireLogin(name);
    SqliteStatement(m_catalog, std::string("UPDATE server_principals SET is_disabled = ?, modify_date = ") + kNowSql +
                                   " WHERE principal_id = ?")
        .bind(1, std::int64_t{disabled})
        .bind(2, login.principalId)
        .run();
    transaction.commit();
}

std::optional<ServerPrincipal> Logins::FindPrincipal(std::string_view name) const {
    SqliteStatement query(m_catalog, std::string("SELECT ") + kPrincipalColumns +
                                         " FROM server_principals WHERE name = ? COLLATE NOCASE");
    query.bind(1, name);
    if (!query.step()) return std::nullopt;
    return ReadPrincipal(query);
}

std::optional<ServerPrincipal> Logins::FindLoginBySid(std::string_view sid) const {
    SqliteStatement query(m_catalog, std::string("SELECT ") + kPrincipalColumns +
                                         " FROM server_principals WHERE sid = ? AND type <> 'R'");
    query.bind(1, sid);
    if (!query.step()) return std::nullopt;
    return ReadPrincipal(query);
}

bool Logins::LoginExists(std::string_view name) const {
    auto principal = FindPrincipal(name);
    return principal && principal->isLogin();
}

std::vector<ServerPrincipal> Logins::ListPrincipals() const {
    SqliteStatement query(m_catalog,
                          std::string("SELECT ") + kPrincipalColumns + " FROM server_principals ORDER BY principal_id");
    std::vector<ServerPrincipal> all;
    while (query.step()) all.push_back(ReadPrincipal(query));
    return all;
}

ServerPrincipal Logins::Authenticate(std::string_view user, std::string_view password) const {
    SqliteStatement query(m_catalog,
                          std::string("SELECT ") + kPrincipalColumns +
                              ", password_hash FROM server_principals WHERE name = ? COLLATE NOCASE AND type = 'S'");
    query.bind(1, user);
    if (!query.step()) LoginFailed(user);
    ServerPrincipal login = ReadPrincipal(query);
    const auto hash = query.optionalText(11);
    if (login.isDisabled || !hash || !VerifyPassword(*hash, password)) LoginFailed(user);
    return login;
}

ServerPrincipal Logins::AuthenticateIntegrated() const {
    const auto account = CurrentOsAccountName();
    if (!account) LoginFailed("");
    const auto login = FindPrincipal(*account);
    if (!login || login->type != ServerPrincipalType::OsLogin || login->isDisabled) LoginFailed(*account);
    return *login;
}

void Logins::AddRoleMember(std::string_view role, std::string_view member) {
    SqliteTransaction transaction(m_catalog);
    const auto roleRow = FindPrincipal(role);
    if (!roleRow || roleRow->type != ServerPrincipalType::ServerRole || NamesEqual(roleRow->name, serverrole::Public))
        ThrowMissingOrDenied("alter the server role", role);
    const auto memberRow = FindPrincipal(member);
    if (!memberRow) ThrowMissingOrDenied("add the principal", member);
    Members(m_catalog).Add(roleRow->principalId, memberRow->principalId);
    transaction.commit();
}

void Logins::DropRoleMember(std::string_view role, std::string_view member) {
    SqliteTransaction transaction(m_catalog);
    const auto roleRow = FindPrincipal(role);
    if (!roleRow || roleRow->type != ServerPrincipalType::ServerRole)
        ThrowMissingOrDenied("alter the server role", role);
    const auto memberRow = FindPrincipal(member);
    if (!memberRow) ThrowMissingOrDenied("drop the principal", member);
    Members(m_catalog).Drop(roleRow->principalId, memberRow->principalId);
    transaction.commit();
}

std::optional<bool> Logins::IsRoleMember(std::string_view role, std::string_view login) const {
    // One statement, so that a check made before every statement reads the catalog once.
    SqliteStatement query(m_catalog,
                          "SELECT r.type, r.name, l.principal_id IS NOT NULL, "
                          "EXISTS (SELECT 1 FROM server_role_members m "
                          "WHERE m.role_principal_id = r.principal_id AND m.member_principal_id = l.principal_id) "
                          "FROM (SELECT 1) LEFT JOIN server_principals r ON r.name = ?1 COLLATE NOCASE "
                          "LEFT JOIN server_principals l ON l.name = ?2 COLLATE NOCASE");
    query.bind(1, role).bind(2, login);
    if (!query.step() || query.isNull(0)) return std::nullopt;
    const auto roleType = static_cast<ServerPrincipalType>(query.text(0).at(0));
    if (roleType != ServerPrincipalType::ServerRole || query.number(2) == 0) return std::nullopt;
    if (NamesEqual(query.text(1), serverrole::Public)) return true;
    return query.number(3) != 0;
}

std::vector<std::string> Logins::RolesOf(std::string_view login) const {
    SqliteStatement query(
        m_catalog,
        "SELECT r.name FROM server_role_members m JOIN server_principals r ON r.principal_id = m.role_principal_id "
        "JOIN server_principals l ON l.principal_id = m.member_principal_id "
        "WHERE l.name = ? COLLATE NOCASE ORDER BY r.principal_id");
    query.bind(1, login);
    std::vector<std::string> roles;
    while (query.step()) roles.push_back(query.text(0));
    return roles;
}

void Logins::SetPermission(std::string_view permission, std::string_view grantee,
                           std::optional<PermissionState> state) {
    const std::string normalised = NormalisePermission(permission);
    if (normalised.empty()) throw tsql::errors::IncorrectSyntaxNear("TO");
    SqliteTransaction transaction(m_catalog);
    const auto principal = FindPrincipal(grantee);
    if (!principal) ThrowMissingOrDenied("find the login", grantee);
    SqliteStatement(m_catalog,
                    "DELETE FROM server_permissions WHERE permission = ? COLLATE NOCASE AND grantee_principal_id = ?")
        .bind(1, normalised)
        .bind(2, principal->principalId)
        .run();
    if (state)
        SqliteStatement(m_catalog,
                        "INSERT INTO server_permissions (permission, grantee_principal_id, state) VALUES (?, ?, ?)")
            .bind(1, normalised)
            .bind(2, principal->principalId)
            .bind(3, std::string(1, static_cast<char>(*state)))
            .run();
    transaction.commit();
}

void Logins::GrantServerPermission(std::string_view permission, std::string_view grantee, bool withGrantOption) {
    SetPermission(permission, grantee,
                  withGrantOption ? PermissionState::GrantWithGrantOption : PermissionState::Grant);
}

void Logins::DenyServerPermission(std::string_view permission, std::string_view grantee) {
    SetPermission(permission, grantee, PermissionState::Deny);
}

void Logins::RevokeServerPermission(std::string_view permission, std::string_view grantee) {
    SetPermission(permission, grantee, std::nullopt);
}

std::vector<Logins::ServerPermission> Logins::ListServerPermissions() const {
    SqliteStatement query(
        m_catalog,
        "SELECT p.permission, s.name, p.state FROM server_permissions p "
        "JOIN server_principals s ON s.principal_id = p.grantee_principal_id ORDER BY s.principal_id, p.permission");
    std::vector<ServerPermission> all;
    while (query.step())
        all.push_back({query.text(0), query.text(1), static_cast<PermissionState>(query.text(2).at(0))});
    return all;
}

}  // namespace sqlstore::local::server
