#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sqlstore::local::server {

class SqliteFile;

// What a permission applies to: the database itself, a schema or an object.
struct Securable {
    enum class Class { Database, Schema, Object };
    Class securableClass = Class::Database;
    std::string schema;  // Object: its schema ("dbo" when not given)
    std::string name;    // Schema or Object: its name; Database: empty

    static Securable Database() { return {}; }
    static Securable OfSchema(std::string name) { return {Class::Schema, {}, std::move(name)}; }
    static Securable Object(std::string schema, std::string name) {
        return {Class::Object, std::move(schema), std::move(name)};
    }
};

enum class PermissionState : char { Grant = 'G', GrantWithGrantOption = 'W', Deny = 'D' };

struct PermissionRecord {
    std::string permission;  // upper case, single blanks: "EXECUTE", "VIEW DEFINITION"
    Securable securable;
    std::string grantee;  // a database principal
    std::string grantor;
    PermissionState state = PermissionState::Grant;
};

// GRANT, DENY and REVOKE records of one database (sys.database_permissions). One record
// per permission, securable and grantee: a later GRANT or DENY replaces it, REVOKE removes
// it. The caller checks that the securable exists; the grantee must be a principal here.
class Permissions {
public:
    explicit Permissions(SqliteFile& file) : m_file(file) {}

    void Grant(std::string_view permission, const Securable& on, std::string_view grantee, bool withGrantOption = false,
               std::string_view grantor = "dbo");
    void Deny(std::string_view permission, const Securable& on, std::string_view grantee,
              std::string_view grantor = "dbo");
    void Revoke(std::string_view permission, const Securable& on, std::string_view grantee);

    std::optional<PermissionState> StateOf(std::string_view permission, const Securable& on,
                                           std::string_view grantee) const;
    std::vector<PermissionRecord> List() const;
    // Removes every record of an object (when the object is dropped).
    void RemoveForObject(std::string_view schema, std::string_view name);

private:
    void Set(std::string_view permission, const Securable& on, std::string_view grantee,
             std::optional<PermissionState> state, std::string_view grantor);
    SqliteFile& m_file;
};

// "view  definition" → "VIEW DEFINITION".
std::string NormalisePermission(std::string_view permission);

}  // namespace sqlstore::local::server
