/*
 * Carries out the statements that manage logins, users, roles, schemas, database ownership and
 * permissions. Handlers check the caller's rights and the statement's options, then hand the
 * change to a catalog: the server's LoginCatalog for server-wide matters, or the principal, schema
 * and permission catalogs of a database. The Require helpers cover the common rights checks, while
 * ALTER LOGIN and server role changes apply finer rules that depend on their target. Several
 * failures go through ThrowMissingOrDenied, which reports a missing principal and a refused one
 * alike.
 */
#include <array>
#include <cctype>

#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/tsql/exec/Executor.h"
#include "libs/sqlstore/local/tsql/types/TextCase.h"
#include "libs/sqlstore/local/tsql/syntax/Parser.h"
#include "libs/sqlstore/local/tsql/catalog/ServerRights.h"
#include "libs/sqlstore/local/tsql/syntax/Tokenizer.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::tsql {

namespace {

// The comparison is exact and the list is in upper case. A name that is not listed counts as a
// database permission in Permission.
bool IsServerPermission(const std::string& permission) {
    static constexpr std::array kServer = {"VIEW SERVER STATE",    "VIEW ANY DEFINITION",        "ALTER ANY LOGIN",
                                           "CONTROL SERVER",       "ALTER ANY DATABASE",         "CREATE ANY DATABASE",
                                           "VIEW ANY DATABASE",    "ALTER SERVER STATE",         "SHUTDOWN",
                                           "CONNECT SQL",          "ALTER ANY CONNECTION",       "ALTER TRACE",
                                           "AUTHENTICATE SERVER",  "ADMINISTER BULK OPERATIONS", "ALTER SETTINGS",
                                           "ALTER ANY SERVER ROLE"};
    for (const char* candidate : kServer)
        if (permission == candidate) return true;
    return false;
}

}  // namespace

void Executor::RequireSysadmin(const std::string& what) {
    if (!m_session.IsSysadmin()) throw errors::NoPermissionForActionOn(what);
}

// Rests on a server permission of the login, whatever the current database and the user's roles in
// it.
void Executor::RequireSecurityAdmin() {
    if (HasServerPermission(m_session.Server().LoginCatalog(), m_session.Login(), "ALTER ANY LOGIN")) return;
    throw errors::NoPermissionForAction();
}

// Either of the two listed roles is enough, in addition to those HasDatabaseRole accepts with an
// empty list, such as db_owner.
void Executor::RequireDatabaseSecurity() {
    if (!m_session.HasDatabaseRole({server::dbprincipal::DbSecurityadmin, server::dbprincipal::DbAccessadmin}))
        throw errors::NoPermissionForAction();
}

// Options are gathered first and the login is created last, so an unsupported option leaves
// nothing behind.
void Executor::CreateLogin(const CreateLoginStmt& stmt) {
    RequireSecurityAdmin();
    server::LoginOptions options;
    // Optional, so that a missing PASSWORD can be told from an empty one; only the missing one is
    // rejected here.
    std::optional<std::string> password;
    for (const auto& option : stmt.options) {
        if (option.name == "PASSWORD") {
            if (option.hashed) throw errors::NotSupported("CREATE LOGIN ... PASSWORD HASHED");
            password = option.value;
        } else if (option.name == "DEFAULT_DATABASE") {
            options.defaultDatabase = option.value;
        } else if (option.name == "DEFAULT_LANGUAGE") {
            options.defaultLanguage = option.value;
        } else if (option.name == "CHECK_POLICY") {
            // ON gives true and anything else, such as OFF, gives false.
            options.checkPolicy = server::NamesEqual(option.value, "ON");
        } else if (option.name == "CHECK_EXPIRATION") {
            // not kept: the local engine never expires passwords
        } else {
            throw errors::NotSupported("CREATE LOGIN ... " + option.name);
        }
    }
    auto& logins = m_session.Server().LoginCatalog();
    // The operating system authenticates these logins, so a password is a syntax error. Testing
    // this after the loop makes the order of the options irrelevant.
    if (stmt.fromWindows) {
        if (password) throw errors::IncorrectSyntaxNear("PASSWORD");
        logins.CreateOsLogin(stmt.name, options);
        return;
    }
    // There is no PASSWORD token to point at, so the error cites the login name.
    if (!password) throw errors::IncorrectSyntaxNear(stmt.name);
    logins.CreateSqlLogin(stmt.name, *password, options);
}

void Executor::AlterLogin(const AlterLoginStmt& stmt) {
    auto& logins = m_session.Server().LoginCatalog();
    const auto target = logins.FindPrincipal(stmt.name);
    // Server roles are principals as well, hence the isLogin test. The error is raised through the
    // same helper as a refusal below, so it does not tell the caller whether the login exists.
    if (!target || !target->isLogin()) server::ThrowMissingOrDenied("alter the login", stmt.name);
    // The rights as the login holds them now; every check passes before anything changes.
    const server::ServerPrincipal& self = m_session.Login();
    // Ids are compared rather than names. Owning the login helps only when changing its password
    // with the old one supplied; the other changes need ALTER ANY LOGIN.
    const bool own = target->principalId == self.principalId;
    const bool alterAny = HasServerPermission(logins, self, "ALTER ANY LOGIN");
    const bool control = HasServerPermission(logins, self, "CONTROL SERVER");
    // A privileged target raises the bar: ALTER ANY LOGIN alone is then not enough to disable it,
    // reset its password or rename it, and CONTROL SERVER is needed too.
    const bool guarded = IsPrivilegedLogin(logins, *target);
    auto require = [&](bool allowed) {
        if (!allowed) server::ThrowMissingOrDenied("alter the login", target->name);
    };
    if (stmt.action == "ENABLE" || stmt.action == "DISABLE") {
        // A caller with ALTER ANY LOGIN but not CONTROL SERVER gets true && (false || !guarded):
        // allowed for an ordinary login, refused for a privileged one.
        require(alterAny && (control || !guarded));
        logins.SetDisabled(target->name, stmt.action == "DISABLE");
        return;
    }
    // These point into stmt.options, and null means the option was not given. The loop only
    // collects them, so nothing is written until the whole list has been accepted.
    const LoginOption* password = nullptr;
    const LoginOption* oldPassword = nullptr;
    const LoginOption* newName = nullptr;
    for (const auto& option : stmt.options) {
        if (option.name == "PASSWORD") {
            if (option.hashed) throw errors::NotSupported("ALTER LOGIN ... PASSWORD HASHED");
            password = &option;
        } else if (option.name == "OLD_PASSWORD") {
            oldPassword = &option;
        } else if (option.name == "NAME") {
            newName = &option;
        } else if (option.name == "CHECK_POLICY" || option.name == "CHECK_EXPIRATION") {
            require(alterAny);  // not kept: the local engine has no password policy
        } else {
            throw errors::NotSupported("ALTER LOGIN ... " + option.name);
        }
    }
    // Checked after the loop because OLD_PASSWORD may be written before or after PASSWORD.
    if (oldPassword && !password) throw errors::IncorrectSyntaxNear("OLD_PASSWORD");
    if (password) {
        // with the old password: one's own login, or another's with ALTER ANY LOGIN;
        // a reset without it: ALTER ANY LOGIN, and CONTROL SERVER for a privileged login
        if (oldPassword)
            require((own || alterAny) && logins.PasswordMatches(target->name, oldPassword->value));
        else
            require(alterAny && (control || !guarded));
    }
    if (newName) require(alterAny && (control || !guarded));
    // The password goes first because both calls find the login by its old name; after a rename,
    // target->name would no longer match.
    if (password) logins.AlterPassword(target->name, password->value);
    if (newName) logins.RenameLogin(target->name, newName->value);
}

void Executor::CreateUser(const CreateUserStmt& stmt) {
    RequireDatabaseSecurity();
    // Stays unset for WITHOUT LOGIN, which creates a user that no login maps to.
    std::optional<std::string> sid;
    server::DatabasePrincipalType type = server::DatabasePrincipalType::SqlUser;
    if (!stmt.withoutLogin) {
        // Without a named login the user's own name is tried: CREATE USER app looks for the login
        // app.
        const std::string loginName = stmt.login.empty() ? stmt.name : stmt.login;
        const auto login = m_session.Server().LoginCatalog().FindPrincipal(loginName);
        if (!login || !login->isLogin()) throw errors::NotAValidLogin(loginName);
        // The user is tied to the login by sid rather than by name, and its type follows the kind
        // of login.
        sid = login->sid;
        if (login->type == server::ServerPrincipalType::OsLogin) type = server::DatabasePrincipalType::OsUser;
    }
    m_session.Database().Principals().CreateUser(stmt.name, sid, type,
                                                 stmt.defaultSchema.empty() ? "dbo" : stmt.defaultSchema);
}

void Executor::CreateRole(const CreateRoleStmt& stmt) {
    RequireDatabaseSecurity();
    m_session.Database().Principals().CreateRole(stmt.name, stmt.owner.empty() ? "dbo" : stmt.owner);
}

void Executor::CreateSchema(const CreateSchemaStmt& stmt) {
    // Schemas count as DDL rather than security, so the right differs from that for users and
    // roles. DropPrincipal makes the same distinction.
    RequireDdl();
    m_session.Database().SchemaCatalog().Create(stmt.name, stmt.owner.empty() ? "dbo" : stmt.owner);
}

void Executor::AlterRole(const AlterRoleStmt& stmt) {
    RequireDatabaseSecurity();
    auto& principals = m_session.Database().Principals();
    if (stmt.add)
        principals.AddRoleMember(stmt.role, stmt.member);
    else
        principals.DropRoleMember(stmt.role, stmt.member);
}

void Executor::AlterServerRole(const AlterRoleStmt& stmt) {
    auto& logins = m_session.Server().LoginCatalog();
    // The answer depends on the role as well as the caller, so no fixed Require helper fits here.
    if (!MayChangeServerRole(logins, m_session.Login(), stmt.role))
        server::ThrowMissingOrDenied("alter the server role", stmt.role);
    if (stmt.add)
        logins.AddRoleMember(stmt.role, stmt.member);
    else
        logins.DropRoleMember(stmt.role, stmt.member);
}

// Serves GRANT, DENY and REVOKE. Without ON, the permission names decide whether the server or the
// database is meant; with ON, it is always the current database or something in it.
void Executor::Permission(const PermissionStmt& stmt) {
    auto& database = m_session.Database();
    if (!stmt.on) {
        bool server = false, local = false;
        // Sets one flag per scope found. VIEW SERVER STATE with CREATE TABLE sets both and is
        // refused, because the two scopes are stored in different catalogs.
        for (const auto& permission : stmt.permissions) (IsServerPermission(permission) ? server : local) = true;
        if (server && local) throw errors::MixedPermissionScopes();
        if (server) {
            if (!server::NamesEqual(database.Name(), server::ServerFolder::kMasterDatabase))
                throw errors::ServerScopeOutsideMaster();
            RequireSecurityAdmin();
            // The whole list is checked before the first change, so VIEW SERVER STATE, CONTROL
            // SERVER does not leave the first one granted when the second is refused. The action
            // is not consulted, so DENY and REVOKE need the same right.
            auto& logins = m_session.Server().LoginCatalog();
            // CONTROL SERVER holds every right of sysadmin: only its holders pass it on
            for (const auto& permission : stmt.permissions)
                if (server::NormalisePermission(permission) == "CONTROL SERVER" &&
                    !HasServerPermission(logins, m_session.Login(), "CONTROL SERVER"))
                    throw errors::GrantorWithoutGrant();
            // Every permission is applied to every grantee, so two permissions and three grantees
            // make six calls. Any action other than GRANT or DENY is treated as a revoke.
            for (const auto& permission : stmt.permissions) {
                for (const auto& grantee : stmt.principals) {
                    if (stmt.action == "GRANT")
                        logins.GrantServerPermission(permission, grantee, stmt.withGrantOption);
                    else if (stmt.action == "DENY")
                        logins.DenyServerPermission(permission, grantee);
                    else
                        logins.RevokeServerPermission(permission, grantee);
                }
            }
            return;
        }
    }
    // Reached with an ON clause, or without one when no permission has server scope.
    RequireDatabaseSecurity();
    // Stays as it is without ON and for the DATABASE class, where the name is only compared with
    // the current database.
    server::Securable securable = server::Securable::Database();
    if (stmt.on) {
        const Name& on = *stmt.on;
        const std::string& cls = stmt.securableClass;
        if (cls == "SCHEMA") {
            if (!database.SchemaCatalog().Find(on.object())) throw errors::CannotFindMissing("schema", on.object());
            securable = server::Securable::OfSchema(on.object());
        } else if (cls == "DATABASE") {
            if (!server::NamesEqual(on.object(), database.Name()))
                throw errors::CannotFindMissing("database", on.object());
        } else if (cls.empty() || cls == "OBJECT") {
            const std::string schema = on.schema().empty() ? "dbo" : on.schema();
            const auto object = database.Objects().Find(schema, on.object());
            // A database part is optional, but if present it must name the current database.
            if (!object || (!on.database().empty() && !server::NamesEqual(on.database(), database.Name())))
                throw errors::CannotFindMissing("object", on.object());
            // EXECUTE belongs to procedures and scalar functions; the data rights to the rest
            const bool executable =
                object->type == server::ObjectType::Procedure || object->type == server::ObjectType::ScalarFunction;
            // SELECT on a procedure and EXECUTE on a table are both refused. Permissions outside
            // these groups, such as ALTER, pass for either kind.
            for (const auto& permission : stmt.permissions) {
                const std::string upper = Upper(permission);
                const bool data = upper == "SELECT" || upper == "INSERT" || upper == "UPDATE" || upper == "DELETE" ||
                                  upper == "REFERENCES";
                if ((upper == "EXECUTE" && !executable) || (data && executable))
                    throw errors::PrivilegeNotCompatible(upper);
            }
            // Built from the names stored with the object, not from the spelling in the statement.
            securable = server::Securable::Object(object->schema, object->name);
        } else {
            throw errors::NotSupportedPlural("Permissions on " + cls + "::");
        }
    }
    // HasObjectPermission reads these entries back, and there one Deny on the object, its schema
    // or the database outweighs any grant.
    auto& permissions = database.PermissionCatalog();
    for (const auto& permission : stmt.permissions) {
        for (const auto& grantee : stmt.principals) {
            // Find covers users and roles alike, so a role can be a grantee too.
            if (!database.Principals().Find(grantee)) throw errors::CannotFindMissing("user", grantee);
            if (stmt.action == "GRANT")
                permissions.Grant(permission, securable, grantee, stmt.withGrantOption, m_session.CurrentUser());
            else if (stmt.action == "DENY")
                permissions.Deny(permission, securable, grantee, m_session.CurrentUser());
            else
                permissions.Revoke(permission, securable, grantee);
        }
    }
}

void Executor::AlterAuthorization(const AlterAuthorizationStmt& stmt) {
    if (stmt.securableClass != "DATABASE")
        throw errors::NotSupported("ALTER AUTHORIZATION ON " + stmt.securableClass + "::");
    RequireSysadmin("ALTER AUTHORIZATION");
    auto* database = m_session.HeldDatabase(stmt.on.object());
    // The database need not be the current one: one the session already holds is reused, otherwise
    // it is taken hold of now.
    if (!database) database = &m_session.HoldDatabase(stmt.on.object());
    const auto login = m_session.Server().LoginCatalog().FindPrincipal(stmt.principal);
    if (!login || !login->isLogin()) throw errors::CannotFindMissing("principal", stmt.principal);
    // The owner is recorded as the login's sid, the same link CreateUser stores for a user.
    database->Principals().SetOwnerSid(login->sid);
}

// Names are handled one after another. IF EXISTS skips just the missing name and goes on with the
// next.
void Executor::DropPrincipal(const DropStmt& stmt) {
    auto& principals = m_session.Database().Principals();
    for (const auto& name : stmt.names) {
        const std::string& object = name.object();
        if (stmt.objectKind == "LOGIN") {
            RequireSecurityAdmin();
            auto& logins = m_session.Server().LoginCatalog();
            if (!logins.LoginExists(object)) {
                if (stmt.ifExists) continue;
                throw errors::CannotDropMissing("login", object);
            }
            // The login this session runs under cannot be dropped by the session itself.
            if (server::NamesEqual(object, m_session.Login().name)) throw errors::LoginInUse(object);
            logins.DropLogin(object);
        } else if (stmt.objectKind == "SCHEMA") {
            RequireDdl();
            if (!m_session.Database().SchemaCatalog().Find(object)) {
                if (stmt.ifExists) continue;
                throw errors::CannotDropMissing("schema", object);
            }
            m_session.Database().SchemaCatalog().Drop(object);
        } else {
            // Any kind other than LOGIN, SCHEMA or ROLE is handled as a user.
            const bool role = stmt.objectKind == "ROLE";
            const char* what = role ? "drop the role" : "drop the user";
            // Tested here rather than through RequireDatabaseSecurity so that the refusal names
            // the object and reads like the missing case below.
            if (!m_session.HasDatabaseRole({server::dbprincipal::DbSecurityadmin, server::dbprincipal::DbAccessadmin}))
                server::ThrowMissingOrDenied(what, object);
            const auto principal = principals.Find(object);
            // Users and roles share one lookup, so the kind must match as well: DROP USER on a
            // role's name gives true == false and is treated as missing.
            const bool matches =
                principal && ((principal->type == server::DatabasePrincipalType::DatabaseRole) == role);
            if (!matches) {
                if (stmt.ifExists) continue;
                server::ThrowMissingOrDenied(what, object);
            }
            if (role)
                principals.DropRole(object);
            else
                principals.DropUser(object);
        }
    }
}

}  // namespace sqlstore::local::tsql
