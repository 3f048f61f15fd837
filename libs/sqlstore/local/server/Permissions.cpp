#include "libs/sqlstore/local/server/Permissions.h"

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/DatabasePrincipals.h"
#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/server/SqliteFile.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::server {
namespace {

Securable::Class ClassFrom(const std::string& name) {
    if (name == "SCHEMA") return Securable::Class::Schema;
    if (name == "OBJECT") return Securable::Class::Object;
    return Securable::Class::Database;
}

// The key columns as stored: objects always carry their schema, the rest none.
struct Key {
    std::string className, schema, name;
};
Key KeyOf(const Securable& on) {
    switch (on.securableClass) {
        case Securable::Class::Object:
            return {"OBJECT", on.schema.empty() ? "dbo" : on.schema, on.name};
        case Securable::Class::Schema:
            return {"SCHEMA", "", on.name};
        case Securable::Class::Database:
            break;
    }
    return {"DATABASE", "", ""};
}

// Parameters 1 to 5: the permission row's key (securable, permission, grantee).
SqliteStatement& BindKey(SqliteStatement& statement, const Key& key, const std::string& permission,
                         std::int64_t granteeId) {
    return statement.bind(1, key.className)
        .bind(2, key.schema)
        .bind(3, key.name)
        .bind(4, permission)
        .bind(5, granteeId);
}

}  // namespace

std::string NormalisePermission(std::string_view permission) {
    std::string out;
    bool blank = false;
    for (char c : permission) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

void Permissions::Set(std::string_view permission, const Securable& on, std::string_view grantee,
                      std::optional<PermissionState> state, std::string_view grantor) {
    const std::string normalised = NormalisePermission(permission);
    if (normalised.empty()) throw tsql::errors::IncorrectSyntaxNear("TO");
    const Key key = KeyOf(on);
    SqliteTransaction transaction(m_file);
    const std::int64_t granteeId = DatabasePrincipalId(m_file, grantee);
    if (granteeId == 1 || granteeId == 3 || granteeId == 4) throw tsql::errors::CannotGrantToSpecial();
    SqliteStatement remove(
        m_file, R"(DELETE FROM "$dbu_permissions" WHERE class = ? AND schema_name = ? COLLATE NOCASE )"
                "AND object_name = ? COLLATE NOCASE AND permission = ? COLLATE NOCASE AND grantee_principal_id = ?");
    BindKey(remove, key, normalised, granteeId).run();
    if (state) {
        const std::int64_t grantorId = DatabasePrincipalId(m_file, grantor);
        SqliteStatement insert(m_file,
                               R"(INSERT INTO "$dbu_permissions" (class, schema_name, object_name, permission, )"
                               "grantee_principal_id, grantor_principal_id, state) VALUES (?, ?, ?, ?, ?, ?, ?)");
        BindKey(insert, key, normalised, granteeId)
            .bind(6, grantorId)
            .bind(7, std::string(1, static_cast<char>(*state)))
            .run();
    }
    transaction.commit();
}

void Permissions::Grant(std::string_view permission, const Securable& on, std::string_view grantee,
                        bool withGrantOption, std::string_view grantor) {
    Set(permission, on, grantee, withGrantOption ? PermissionState::GrantWithGrantOption : PermissionState::Grant,
        grantor);
}

void Permissions::Deny(std::string_view permission, const Securable& on, std::string_view grantee,
                       std::string_view grantor) {
    Set(permission, on, grantee, PermissionState::Deny, grantor);
}

void Permissions::Revoke(std::string_view permission, const Securable& on, std::string_view grantee) {
    Set(permission, on, grantee, std::nullopt, "dbo");
}

std::optional<PermissionState> Permissions::StateOf(std::string_view permission, const Securable& on,
                                                    std::string_view grantee) const {
    const Key key = KeyOf(on);
    SqliteStatement query(
        m_file,
        R"(SELECT p.state FROM "$dbu_permissions" p JOIN "$dbu_principals" g )"
        "ON g.principal_id = p.grantee_principal_id WHERE p.class = ? AND p.schema_name = ? COLLATE NOCASE "
        "AND p.object_name = ? COLLATE NOCASE AND p.permission = ? COLLATE NOCASE AND g.name = ? COLLATE NOCASE");
    query.bind(1, key.className)
        .bind(2, key.schema)
        .bind(3, key.name)
        .bind(4, NormalisePermission(permission))
        .bind(5, grantee);
    if (!query.step()) return std::nullopt;
    return static_cast<PermissionState>(query.text(0).at(0));
}

std::vector<PermissionRecord> Permissions::List() const {
    SqliteStatement query(
        m_file, R"(SELECT p.permission, p.class, p.schema_name, p.object_name, g.name, o.name, p.state )"
                R"(FROM "$dbu_permissions" p JOIN "$dbu_principals" g ON g.principal_id = p.grantee_principal_id )"
                R"(LEFT JOIN "$dbu_principals" o ON o.principal_id = p.grantor_principal_id )"
                "ORDER BY p.class, p.schema_name, p.object_name, g.principal_id, p.permission");
    std::vector<PermissionRecord> all;
    while (query.step()) {
        PermissionRecord record;
        record.permission = query.text(0);
        record.securable.securableClass = ClassFrom(query.text(1));
        record.securable.schema = query.text(2);
        record.securable.name = query.text(3);
        record.grantee = query.text(4);
        record.grantor = query.text(5);
        record.state = static_cast<PermissionState>(query.text(6).at(0));
        all.push_back(std::move(record));
    }
    return all;
}

void Permissions::RemoveForObject(std::string_view schema, std::string_view name) {
    SqliteTransaction transaction(m_file);
    SqliteStatement(m_file,
                    R"(DELETE FROM "$dbu_permissions" WHERE class = 'OBJECT' AND schema_name = ? COLLATE NOCASE )"
                    "AND object_name = ? COLLATE NOCASE")
        .bind(1, schema.empty() ? std::string_view("dbo") : schema)
        .bind(2, name)
        .run();
    transaction.commit();
}

}  // namespace sqlstore::local::server
