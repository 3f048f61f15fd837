#include "libs/sqlstore/local/server/DatabasePrincipals.h"

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/CatalogTime.h"
#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/server/RoleMemberTable.h"
#include "libs/sqlstore/local/server/SqliteFile.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::server {
namespace {

constexpr const char* kColumns =
    R"(principal_id, name, type, sid, default_schema, owning_principal_id, is_fixed_role, create_date, modify_date)";

DatabasePrincipal Read(const SqliteStatement& row) {
    DatabasePrincipal p;
    p.principalId = row.number(0);
    p.name = row.text(1);
    p.type = static_cast<DatabasePrincipalType>(row.text(2).at(0));
    p.sid = row.optionalText(3);
    p.defaultSchema = row.text(4);
    if (!row.isNull(5)) p.owningPrincipalId = row.number(5);
    p.isFixedRole = row.number(6) != 0;
    p.createDate = row.text(7);
    p.modifyDate = row.text(8);
    return p;
}

// Fixed principals (public, dbo, guest, INFORMATION_SCHEMA, sys, the db_ roles) below 5 or from 16384.
bool IsFixed(const DatabasePrincipal& p) {
    return p.principalId < 5 || (p.principalId >= 16384 && p.principalId <= 16393);
}

[[noreturn]] void CannotAlterRole(std::string_view role) {
    ThrowMissingOrDenied("alter the role", role);
}

RoleMemberTable Members(const SqliteFile& file) {
    return RoleMemberTable(file, R"("$dbu_role_members")");
}

}  // namespace

std::optional<DatabasePrincipal> DatabasePrincipals::Find(std::string_view name) const {
    SqliteStatement query(
        m_file, std::string("SELECT ") + kColumns + R"( FROM "$dbu_principals" WHERE name = ? COLLATE NOCASE)");
    query.bind(1, name);
    if (!query.step()) return std::nullopt;
    return Read(query);
}

std::optional<DatabasePrincipal> DatabasePrincipals::FindById(std::int64_t principalId) const {
    SqliteStatement query(m_file,
                          std::string("SELECT ") + kColumns + R"( FROM "$dbu_principals" WHERE principal_id = ?)");
    query.bind(1, principalId);
    if (!query.step()) return std::nullopt;
    return Read(query);
}

std::optional<DatabasePrincipal> DatabasePrincipals::FindUserForLogin(std::string_view loginSid) const {
    SqliteStatement query(
        m_file, std::string("SELECT ") + kColumns + R"( FROM "$dbu_principals" WHERE sid = ? AND type <> 'R')");
    query.bind(1, loginSid);
    if (!query.step()) return std::nullopt;
    return Read(query);
}

std::vector<DatabasePrincipal> DatabasePrincipals::List() const {
    SqliteStatement query(m_file,
                          std::string("SELECT ") + kColumns + R"( FROM "$dbu_principals" ORDER BY principal_id)");
    std::vector<DatabasePrincipal> all;
    while (query.step()) all.push_back(Read(query));
    return all;
}

std::int64_t DatabasePrincipalId(const SqliteFile& file, std::string_view name) {
    SqliteStatement query(file, R"(SELECT principal_id FROM "$dbu_principals" WHERE name = ? COLLATE NOCASE)");
    query.bind(1, name);
    if (!query.step()) ThrowMissingOrDenied("find the user", name);
    return query.number(0);
}

DatabasePrincipal DatabasePrincipals::Require(std::string_view name) const {
    auto p = Find(name);
    if (!p) ThrowMissingOrDenied("find the user", name);
    return *p;
}

DatabasePrincipal DatabasePrincipals::CreateUser(std::string_view name, const std::optional<std::string>& loginSid,
                                                 DatabasePrincipalType type, std::string_view defaultSchema) {
    CheckName(name, "user");
    if (type == DatabasePrincipalType::DatabaseRole) throw tsql::errors::RoleIsNotAUser();
    SqliteTransaction transaction(m_file);
    if (Find(name)) throw tsql::errors::PrincipalAlreadyExists(name);
    if (loginSid && FindUserForLogin(*loginSid)) throw tsql::errors::LoginAlreadyHasUser();
    SqliteStatement insert(
        m_file, std::string(R"(INSERT INTO "$dbu_principals" (principal_id, name, type, sid, default_schema, )"
                            R"(create_date, modify_date) VALUES ()"
                            R"((SELECT max(coalesce(max(principal_id) + 1, 5), 5) FROM "$dbu_principals" )"
                            "WHERE principal_id < 16384), ?, ?, ?, ?, ") +
                    kNowSql + ", " + kNowSql + ")");
    insert.bind(1, name)
        .bind(2, std::string(1, static_cast<char>(type)))
        .bind(3, loginSid)
        .bind(4, defaultSchema)
        .run();
    transaction.commit();
    return *Find(name);
}

DatabasePrincipal DatabasePrincipals::CreateRole(std::string_view name, std::string_view owner) {
    CheckName(name, "role");
    SqliteTransaction transaction(m_file);
    if (Find(name)) throw tsql::errors::PrincipalAlreadyExists(name);
    const auto ownerRow = Require(owner);
    SqliteStatement insert(
        m_file, std::string(R"(INSERT INTO "$dbu_principals" (principal_id, name, type, owning_principal_id, )"
                            R"(create_date, modify_date) VALUES ()"
                            R"((SELECT max(coalesce(max(principal_id) + 1, 5), 5) FROM "$dbu_principals" )"
                            "WHERE principal_id < 16384), ?, 'R', ?, ") +
                    kNowSql + ", " + kNowSql + ")");
    insert.bind(1, name).bind(2, ownerRow.principalId).run();
    transaction.commit();
    return *Find(name);
}

void DatabasePrincipals::DropUser(std::string_view name) {
    SqliteTransaction transaction(m_file);
    const auto user = Find(name);
    if (!user || user->type == DatabasePrincipalType::DatabaseRole) ThrowMissingOrDenied("drop the user", name);
    if (IsFixed(*user)) throw tsql::errors::FixedUserNotDropped(user->name);
    Remove(*user);
    transaction.commit();
}

void DatabasePrincipals::DropRole(std::string_view name) {
    SqliteTransaction transaction(m_file);
    const auto role = Find(name);
    if (!role || role->type != DatabasePrincipalType::DatabaseRole) ThrowMissingOrDenied("drop the role", name);
    if (IsFixed(*role)) throw tsql::errors::FixedRoleNotDropped(role->name);
    SqliteStatement members(m_file, R"(SELECT 1 FROM "$dbu_role_members" WHERE role_principal_id = ?)");
    members.bind(1, role->principalId);
    if (members.step()) throw tsql::errors::RoleHasMembers();
    Remove(*role);
    transaction.commit();
}

void DatabasePrincipals::Remove(const DatabasePrincipal& principal) {
    SqliteStatement owns(m_file, R"(SELECT 1 FROM "$dbu_schemas" WHERE principal_id = ?)");
    owns.bind(1, principal.principalId);
    if (owns.step()) throw tsql::errors::PrincipalOwnsSchema();
    for (const char* sql : {R"(DELETE FROM "$dbu_role_members" WHERE member_principal_id = ?)",
                            R"(DELETE FROM "$dbu_permissions" WHERE grantee_principal_id = ?)",
                            R"(DELETE FROM "$dbu_principals" WHERE principal_id = ?)"})
        SqliteStatement(m_file, sql).bind(1, principal.principalId).run();
}

void DatabasePrincipals::AddRoleMember(std::string_view role, std::string_view member) {
    SqliteTransaction transaction(m_file);
    const auto roleRow = Find(role);
    if (!roleRow || roleRow->type != DatabasePrincipalType::DatabaseRole || roleRow->principalId == 0)
        CannotAlterRole(role);
    const auto memberRow = Find(member);
    if (!memberRow) ThrowMissingOrDenied("add the principal", member);
    if (memberRow->principalId == 1 || memberRow->principalId == roleRow->principalId)
        throw tsql::errors::SpecialPrincipal(memberRow->name);
    Members(m_file).Add(roleRow->principalId, memberRow->principalId);
    transaction.commit();
}

void DatabasePrincipals::DropRoleMember(std::string_view role, std::string_view member) {
    SqliteTransaction transaction(m_file);
    const auto roleRow = Find(role);
    if (!roleRow || roleRow->type != DatabasePrincipalType::DatabaseRole) CannotAlterRole(role);
    const auto memberRow = Find(member);
    if (!memberRow) ThrowMissingOrDenied("drop the principal", member);
    Members(m_file).Drop(roleRow->principalId, memberRow->principalId);
    transaction.commit();
}

std::optional<bool> DatabasePrincipals::IsRoleMember(std::string_view role, std::string_view member) const {
    const auto roleRow = Find(role);
    const auto memberRow = Find(member);
    if (!roleRow || roleRow->type != DatabasePrincipalType::DatabaseRole || !memberRow) return std::nullopt;
    if (roleRow->principalId == 0) return true;                                     // public holds everyone
    if (memberRow->principalId == 1 && roleRow->principalId == 16384) return true;  // dbo is db_owner
    return Members(m_file).Contains(roleRow->principalId, memberRow->principalId);
}

std::vector<std::string> DatabasePrincipals::RoleMembers(std::string_view role) const {
    const auto roleRow = Find(role);
    if (!roleRow) CannotAlterRole(role);
    SqliteStatement query(
        m_file, R"(SELECT p.name FROM "$dbu_role_members" m JOIN "$dbu_principals" p )"
                "ON p.principal_id = m.member_principal_id WHERE m.role_principal_id = ? ORDER BY p.principal_id");
    query.bind(1, roleRow->principalId);
    std::vector<std::string> names;
    while (query.step()) names.push_back(query.text(0));
    return names;
}

std::optional<std::string> DatabasePrincipals::OwnerSid() const {
    const auto dbo = FindById(1);
    return dbo ? dbo->sid : std::nullopt;
}

void DatabasePrincipals::SetOwnerSid(const std::string& loginSid) {
    SqliteTransaction transaction(m_file);
    const auto user = FindUserForLogin(loginSid);
    if (user && user->principalId != 1) throw tsql::errors::NewOwnerIsUser();
    SqliteStatement(m_file, std::string(R"(UPDATE "$dbu_principals" SET sid = ?, modify_date = )") + kNowSql +
                                " WHERE principal_id = 1")
        .bind(1, loginSid)
        .run();
    transaction.commit();
}

}  // namespace sqlstore::local::server
