/*
 * Takes the name in an EXEC statement to the Executor method that does that procedure's work.
 * ExecSystemProcedure is the way in: it searches the map of handlers, then the sorted list of
 * refused names, and its result tells the caller whether the call was dealt with. The handlers
 * here check the argument count before they read an argument, then either change the session's
 * role members directly or fill in a statement object and run it as if it had been written in SQL.
 * They hold no state of their own; what they change is reached through the session.
 */
#include <algorithm>
#include <array>
#include <map>

#include "libs/sqlstore/local/tsql/exec/Executor.h"
#include "libs/sqlstore/local/tsql/catalog/ServerRights.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

// The system procedures: the one index of those this engine runs, and of the server's that
// it refuses. Another sp_ name is looked for among the database's procedures.
namespace sqlstore::local::tsql {

namespace {

using SystemProcedure = void (Executor::*)(const ExecStmt&, const std::string&, const std::vector<SqlValue>&);

// One method may stand under two names, as SpRoleMember does; the name is passed on to it so that
// it can tell which one was called.
const std::map<std::string_view, SystemProcedure>& SystemProcedures() {
    // Built on the first call and kept for the life of the program. The keys are views of string
    // literals, which live as long; a key made from a temporary string would dangle.
    static const std::map<std::string_view, SystemProcedure> procedures{
        {"sp_addrolemember", &Executor::SpRoleMember},  // ExecutorSystemProcedures.cpp
        {"sp_droprolemember", &Executor::SpRoleMember},
        {"sp_addsrvrolemember", &Executor::SpServerRoleMember},
        {"sp_dropsrvrolemember", &Executor::SpServerRoleMember},
        {"sp_changedbowner", &Executor::SpChangeDbOwner},
        {"sp_grantdbaccess", &Executor::SpGrantDbAccess},
        {"sp_rename", &Executor::Rename},            // ExecutorRename.cpp
        {"sp_executesql", &Executor::SpExecuteSql},  // ExecutorDynamicSql.cpp, beside EXEC (@text)
    };
    return procedures;
}

// System procedures of the server that this engine does not run: refused as not supported.
// In order, for a binary search.
constexpr std::array<std::string_view, 60> kServerProcedures = {"sp_addextendedproperty",
                                                                "sp_addlogin",
                                                                "sp_addrole",
                                                                "sp_addtype",
                                                                "sp_adduser",
                                                                "sp_attach_db",
                                                                "sp_bindefault",
                                                                "sp_bindrule",
                                                                "sp_change_users_login",
                                                                "sp_columns",
                                                                "sp_configure",
                                                                "sp_defaultdb",
                                                                "sp_depends",
                                                                "sp_describe_first_result_set",
                                                                "sp_detach_db",
                                                                "sp_dropextendedproperty",
                                                                "sp_droplogin",
                                                                "sp_droprole",
                                                                "sp_droptype",
                                                                "sp_dropuser",
                                                                "sp_fkeys",
                                                                "sp_getapplock",
                                                                "sp_help",
                                                                "sp_helpconstraint",
                                                                "sp_helpdb",
                                                                "sp_helpindex",
                                                                "sp_helplogins",
                                                                "sp_helprole",
                                                                "sp_helprolemember",
                                                                "sp_helpsrvrolemember",
                                                                "sp_helptext",
                                                                "sp_helpuser",
                                                                "sp_lock",
                                                                "sp_msforeachdb",
                                                                "sp_msforeachtable",
                                                                "sp_password",
                                                                "sp_pkeys",
                                                                "sp_procoption",
                                                                "sp_recompile",
                                                                "sp_refreshsqlmodule",
                                                                "sp_refreshview",
                                                                "sp_releaseapplock",
                                                                "sp_revokedbaccess",
                                                                "sp_set_session_context",
                                                                "sp_settriggerorder",
                                                                "sp_spaceused",
                                                                "sp_stored_procedures",
                                                                "sp_tables",
                                                                "sp_unbindefault",
                                                                "sp_unbindrule",
                                                                "sp_updateextendedproperty",
                                                                "sp_updatestats",
                                                                "sp_who",
                                                                "sp_who2",
                                                                "xp_cmdshell",
                                                                "xp_fixeddrives",
                                                                "xp_instance_regread",
                                                                "xp_logininfo",
                                                                "xp_msver",
                                                                "xp_regread"};

}  // namespace

// A value that has no text becomes an empty string, so the handlers pass an empty name on instead
// of stopping here. Whatever they call has to deal with that name.
std::string SystemProcedureText(const SqlValue& value) {
    return value.ToText().value_or("");
}

// Checks the lower bound alone. With a count of 2, one argument throws and three pass; the
// handlers here never look at the third. It has to run before args is indexed, as the vector's []
// does no check itself.
void RequireArguments(const std::string& name, const std::vector<SqlValue>& args, std::size_t count) {
    if (args.size() < count) throw errors::ParameterNotSupplied(name);
}

// Three outcomes: true when a handler ran to its end, an exception when the handler failed or the
// name is on the refused list, and false when the name is in neither table, so that the caller can
// look for a user's procedure. Names are compared byte for byte, so a name matches only in the
// lower case the tables use.
bool Executor::ExecSystemProcedure(const ExecStmt& stmt, const std::string& name, const std::vector<SqlValue>& args) {
    const auto found = SystemProcedures().find(name);
    if (found != SystemProcedures().end()) {
        (this->*found->second)(stmt, name, args);
        return true;
    }
    // The search depends on byte order, in which an underscore comes before the lower-case
    // letters: sp_set_session_context stands before sp_settriggerorder. A misplaced entry could be
    // missed and its name reported as unknown. The array's size must match its entries as well,
    // since unfilled places at the end would be empty views and break the order.
    if (std::binary_search(kServerProcedures.begin(), kServerProcedures.end(), std::string_view(name)))
        throw errors::NotSupported("The system procedure " + name);
    return false;
}

// The arguments are the role and then the member, in the order the principals' methods take them.
// Any name other than sp_addrolemember takes the drop path, so another name mapped to this method
// would remove a member.
void Executor::SpRoleMember(const ExecStmt&, const std::string& name, const std::vector<SqlValue>& args) {
    RequireArguments(name, args, 2);
    // The right is required before the principals are touched, so a caller without it changes
    // nothing.
    RequireDatabaseSecurity();
    auto& principals = m_session.Database().Principals();
    if (name == "sp_addrolemember")
        principals.AddRoleMember(SystemProcedureText(args[0]), SystemProcedureText(args[1]));
    else
        principals.DropRoleMember(SystemProcedureText(args[0]), SystemProcedureText(args[1]));
}

// Here the login comes first and the role second, the reverse of SpRoleMember, while the catalog's
// methods still take the role first. EXEC sp_addsrvrolemember 'ann', 'sysadmin' therefore becomes
// AddRoleMember("sysadmin", "ann").
void Executor::SpServerRoleMember(const ExecStmt&, const std::string& name, const std::vector<SqlValue>& args) {
    RequireArguments(name, args, 2);
    auto& logins = m_session.Server().LoginCatalog();
    // The answer depends on the role asked for, args[1], as well as on the session's login, so it
    // cannot be replaced by one check for all roles.
    if (!MayChangeServerRole(logins, m_session.Login(), SystemProcedureText(args[1])))
        throw errors::NoPermissionForAction();
    if (name == "sp_addsrvrolemember")
        logins.AddRoleMember(SystemProcedureText(args[1]), SystemProcedureText(args[0]));
    else
        logins.DropRoleMember(SystemProcedureText(args[1]), SystemProcedureText(args[0]));
}

// Builds the statement ALTER AUTHORIZATION ON DATABASE for the current database and hands it to
// AlterAuthorization. No right is checked here, so that method's checks are the ones that count.
void Executor::SpChangeDbOwner(const ExecStmt&, const std::string& name, const std::vector<SqlValue>& args) {
    RequireArguments(name, args, 1);
    AlterAuthorizationStmt change;
    change.securableClass = "DATABASE";
    change.on.parts.push_back(m_session.Database().Name());
    change.principal = SystemProcedureText(args[0]);
    AlterAuthorization(change);
}

// Builds a CREATE USER statement for the login and runs it through CreateUser, which leaves one
// place where users are made.
void Executor::SpGrantDbAccess(const ExecStmt&, const std::string& name, const std::vector<SqlValue>& args) {
    RequireArguments(name, args, 1);
    CreateUserStmt create;
    create.login = SystemProcedureText(args[0]);
    // The user's name is optional and falls back to the login's: with 'ann' alone the user is ann,
    // with 'ann', 'guest1' it is guest1.
    create.name = args.size() > 1 ? SystemProcedureText(args[1]) : create.login;
    CreateUser(create);
}

}  // namespace sqlstore::local::tsql
