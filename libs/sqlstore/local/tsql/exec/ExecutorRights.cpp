#include "libs/sqlstore/local/tsql/exec/Executor.h"

#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"

// Rights on objects: a grant or deny to the user, to a role of its or to public, on the
// object, its schema or the database; the fixed roles' own rights; and the ownership chain
// of stored code, which spares a module's caller the rights on objects of the module's owner.
namespace sqlstore::local::tsql {

bool Executor::SchemaOwnedByDbo(const std::string& schema) {
    const auto found = m_session.Database().SchemaCatalog().Find(schema.empty() ? "dbo" : schema);
    return found && found->principalId == 1;
}

void Executor::ExecuteAs(const ExecuteAsStmt& stmt) {
    if (stmt.principalKind == "CALLER") {
        // inside a module the caller's context is the one running: modules here never switch it
        if (m_frames.size() <= 1 || Top().procedure.empty())
            throw errors::NotSupported("EXECUTE AS CALLER outside a module");
        return;
    }
    if (stmt.principalKind == "LOGIN") throw errors::NotSupported("EXECUTE AS LOGIN");
    if (stmt.withOptions) throw errors::NotSupported("EXECUTE AS USER ... WITH");
    const auto user = m_session.Database().Principals().Find(stmt.principal);
    // IMPERSONATE: held by db_owner (and dbo, sysadmin) alone here
    if (!user || user->type == server::DatabasePrincipalType::DatabaseRole || !m_session.HasDatabaseRole({}))
        throw errors::CannotImpersonate(MessageText(stmt.principal));
    m_session.Impersonate(user->name);
}

bool Executor::Chained(const std::string& schema) {
    // every object this engine keeps in dbo's schemas has dbo as its owner
    return !m_frames.empty() && Top().chained && KeptSchemaOwnedByDbo(schema);
}

bool Executor::HasObjectPermission(const std::string& permission, const std::string& schema, const std::string& name) {
    if (permission == "SELECT" && m_session.HasDatabaseRole({server::dbprincipal::DbDatareader})) return true;
    if ((permission == "INSERT" || permission == "UPDATE" || permission == "DELETE") &&
        m_session.HasDatabaseRole({server::dbprincipal::DbDatawriter}))
        return true;
    if (m_session.HasDatabaseRole({})) return true;
    auto& database = m_session.Database();
    std::vector<std::string> principals{m_session.CurrentUser(), server::dbprincipal::Public};
    if (const auto user = m_session.DatabaseUser())
        for (const auto& role : database.Principals().List())
            if (role.type == server::DatabasePrincipalType::DatabaseRole && !server::NamesEqual(role.name, "public") &&
                database.Principals().IsRoleMember(role.name, *user).value_or(false))
                principals.push_back(role.name);
    const server::Securable securables[] = {server::Securable::Object(schema, name),
                                            server::Securable::OfSchema(schema), server::Securable::Database()};
    bool granted = false;
    for (const auto& securable : securables)
        for (const auto& principal : principals)
            if (const auto state = database.PermissionCatalog().StateOf(permission, securable, principal)) {
                if (*state == server::PermissionState::Deny) return false;
                granted = true;
            }
    return granted;
}

void Executor::RequireObjectPermission(const std::string& permission, const std::string& schema,
                                       const std::string& name) {
    if (Chained(schema) || HasObjectPermission(permission, schema, name)) return;
    throw errors::PermissionDeniedOnObject(permission, name, m_session.Database().Name(), schema);
}

void Executor::CheckReads(const SqliteTranslator& translator) {
    for (const Name& name : translator.ReadObjects())
        RequireObjectPermission("SELECT", name.schema().empty() ? "dbo" : name.schema(), name.object());
}

}  // namespace sqlstore::local::tsql
