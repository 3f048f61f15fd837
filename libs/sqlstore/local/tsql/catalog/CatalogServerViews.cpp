/*
 * Rebuilds the SQLite tables that answer queries on six sys views, each time one is refreshed.
 * RefreshServerView has StartCatalogView create and empty the table for the requested key, then
 * passes its name to a filler, which reads the server's or the current database's catalogs and
 * writes rows through Insert. Rows are positional, so the value order in a filler must match the
 * column list in kShapes. The fillers for sessions, server roles and server permissions leave out
 * rows the session's login may not see; the two for the database apply no such filter.
 */
#include "libs/sqlstore/local/tsql/catalog/CatalogViews.h"

#include <array>
#include <set>

#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/server/Sessions.h"
#include "libs/sqlstore/local/tsql/catalog/Query.h"
#include "libs/sqlstore/local/tsql/catalog/ServerRights.h"
#include "libs/sqlstore/local/tsql/catalog/Session.h"
#include "libs/sqlstore/local/tsql/translate/SqliteTranslator.h"

// The views of sessions, role memberships and permissions.
namespace sqlstore::local::tsql {

namespace {

// Shared by both permission views, so FillDatabasePermissions and FillServerPermissions must each
// supply these ten values in this order.
constexpr const char* kPermissionColumns =
    "class INTEGER, class_desc TEXT COLLATE TSQL_CI, major_id INTEGER, minor_id INTEGER, grantee_principal_id INTEGER, "
    "grantor_principal_id INTEGER, type TEXT COLLATE TSQL_CI, permission_name TEXT COLLATE TSQL_CI, "
    "state TEXT COLLATE TSQL_CI, state_desc TEXT COLLATE TSQL_CI";

// Keys are compared exactly, so they stay in lower case like the keys the code tests for. A shape
// added here also needs its own branch in RefreshServerView, or its table is filled with server
// permissions.
constexpr std::array kShapes = {
    CatalogViewShape{
        "sys.dm_exec_sessions",
        "session_id INTEGER, login_time TEXT, host_name TEXT COLLATE TSQL_CI, program_name TEXT COLLATE TSQL_CI, "
        "host_process_id INTEGER, login_name TEXT COLLATE TSQL_CI, original_login_name TEXT COLLATE TSQL_CI, "
        "status TEXT COLLATE TSQL_CI, database_id INTEGER, is_user_process INTEGER"},
    CatalogViewShape{
        "sys.sysprocesses",
        "spid INTEGER, kpid INTEGER, dbid INTEGER, status TEXT COLLATE TSQL_CI, login_time TEXT, "
        "hostname TEXT COLLATE TSQL_CI, program_name TEXT COLLATE TSQL_CI, hostprocess TEXT COLLATE TSQL_CI, "
        "cmd TEXT COLLATE TSQL_CI, loginame TEXT COLLATE TSQL_CI"},
    CatalogViewShape{"sys.database_role_members", "role_principal_id INTEGER, member_principal_id INTEGER"},
    CatalogViewShape{"sys.server_role_members", "role_principal_id INTEGER, member_principal_id INTEGER"},
    CatalogViewShape{"sys.database_permissions", kPermissionColumns},
    CatalogViewShape{"sys.server_permissions", kPermissionColumns},
};

// Builds one placeholder per value, so three values give "VALUES (?, ?, ?)". The values are bound,
// so quotes in names need no escaping; the table name is pasted in, because SQLite cannot bind
// one, and must come from StartCatalogView.
void Insert(server::SqliteFile& db, const std::string& table, const std::vector<SqlValue>& row) {
    std::string sql = "INSERT INTO " + table + " VALUES (";
    for (std::size_t i = 0; i < row.size(); ++i) sql += i ? ", ?" : "?";
    Query(db, sql + ")", row).Run();
}

// sysprocesses keeps its texts in nchar columns: blank-padded to their length.
SqlValue Fixed(std::string text, std::size_t length) {
    // Pads only: "running" gets 23 blanks to reach 30, while a text already at or over the length
    // passes through uncut.
    if (text.size() < length) text.append(length - text.size(), ' ');
    return SqlValue::Text(std::move(text));
}

// sys.*_permissions.type: the permission's short code.
std::string PermissionType(const std::string& permission) {
    // The lookup is exact, so the permission must be spelled in upper case as here. Codes need not
    // be unique: CONTROL and CONTROL SERVER both give CL, and the class column tells them apart.
    static constexpr std::pair<const char*, const char*> kCodes[] = {
        {"EXECUTE", "EX"},
        {"SELECT", "SL"},
        {"INSERT", "IN"},
        {"UPDATE", "UP"},
        {"DELETE", "DL"},
        {"REFERENCES", "RF"},
        {"ALTER", "AL"},
        {"CONTROL", "CL"},
        {"CONNECT", "CO"},
        {"VIEW DEFINITION", "VW"},
        {"TAKE OWNERSHIP", "TO"},
        {"CONNECT SQL", "COSQ"},
        {"VIEW SERVER STATE", "VWSS"},
        {"VIEW ANY DEFINITION", "VWAD"},
        {"VIEW ANY DATABASE", "VWDB"},
        {"ALTER ANY LOGIN", "ALLG"},
        {"CONTROL SERVER", "CL"},
        {"SHOWPLAN", "SPLN"},
    };
    for (const auto& [name, code] : kCodes)
        if (permission == name) return code;
    // A permission outside the table gets the first letter of each word, four at most: "ALTER ANY
    // SCHEMA" becomes "AAS".
    std::string code;
    for (std::size_t i = 0; i < permission.size() && code.size() < 4; ++i)
        if (i == 0 || permission[i - 1] == ' ') code += permission[i];
    return code;
}

// The enumerator's numeric value is itself the character shown, so changing the values of
// PermissionState changes what the views return.
std::string StateCode(server::PermissionState state) {
    return std::string(1, static_cast<char>(state));
}

std::string StateDescription(server::PermissionState state) {
    switch (state) {
        case server::PermissionState::Grant:
            return "GRANT";
        case server::PermissionState::GrantWithGrantOption:
            return "GRANT_WITH_GRANT_OPTION";
        case server::PermissionState::Deny:
            return "DENY";
    }
    // Reached only when the state holds a value outside the three cases above.
    return "GRANT";
}

// Serves both session views from the same list; compatibility selects the sysprocesses layout,
// with its padded texts and its different column order.
void FillSessions(Session& session, const std::string& table, bool compatibility) {
    auto& logins = session.Server().LoginCatalog();
    // without VIEW SERVER STATE a login sees its own session alone
    const bool all = HasServerPermission(logins, session.Login(), "VIEW SERVER STATE");
    for (const auto& live : server::SessionRegistration::List(session.Server().Folder())) {
        const bool own = live.sessionId == session.SessionId();
        if (!all && !own) continue;
        // The asking session is running this very query, so it alone is shown as running; the
        // others are listed as sleeping without a look at what they do.
        const std::string status = own ? "running" : "sleeping";
        // Both branches supply ten values, so mixing up their orders would not fail on the count
        // but would put values under the wrong columns. The second writes the login name twice,
        // for login_name and original_login_name.
        if (compatibility)
            Insert(session.Sqlite(), table,
                   {SqlValue::Int(live.sessionId), SqlValue::Int(live.processId), SqlValue::Int(live.databaseId),
                    Fixed(status, 30), SqlValue::Text(live.loginTime), Fixed(live.hostName, 128),
                    Fixed(live.programName, 128), Fixed(std::to_string(live.processId), 10),
                    Fixed(own ? "SELECT" : "AWAITING COMMAND", 16), Fixed(live.loginName, 128)});
        else
            Insert(session.Sqlite(), table,
                   {SqlValue::Int(live.sessionId), SqlValue::Text(live.loginTime), SqlValue::Text(live.hostName),
                    SqlValue::Text(live.programName), SqlValue::Int(live.processId), SqlValue::Text(live.loginName),
                    SqlValue::Text(live.loginName), SqlValue::Text(status), SqlValue::Int(live.databaseId),
                    SqlValue::Int(1)});
    }
}

// Goes from each role to its members and turns the member names into ids.
void FillDatabaseRoleMembers(Session& session, const std::string& table) {
    auto& principals = session.Database().Principals();
    for (const auto& role : principals.List()) {
        if (role.type != server::DatabasePrincipalType::DatabaseRole) continue;
        // A member name that no longer resolves to a principal is skipped, so a row has both ids.
        for (const auto& member : principals.RoleMembers(role.name))
            if (const auto found = principals.Find(member))
                Insert(session.Sqlite(), table, {SqlValue::Int(role.principalId), SqlValue::Int(found->principalId)});
    }
}

// Goes the other way round from FillDatabaseRoleMembers, from each login to its roles, yet still
// writes the role's id first.
void FillServerRoleMembers(Session& session, const std::string& table) {
    auto& logins = session.Server().LoginCatalog();
    const bool all = SeesEveryServerPrincipal(logins, session.Login());
    for (const auto& login : logins.ListPrincipals()) {
        // Without the wider right a login gets only its own memberships. It is recognised by sid,
        // not by name.
        if (!login.isLogin() || (!all && !server::NamesEqual(login.sid, session.Login().sid))) continue;
        for (const auto& role : logins.RolesOf(login.name))
            if (const auto found = logins.FindPrincipal(role))
                Insert(session.Sqlite(), table, {SqlValue::Int(found->principalId), SqlValue::Int(login.principalId)});
    }
}

void FillDatabasePermissions(Session& session, const std::string& table) {
    auto& database = session.Database();
    auto& principals = database.Principals();
    // An unknown name becomes NULL instead of dropping the row, so the permission stays visible
    // even if its grantee or grantor cannot be found.
    auto idOf = [&](const std::string& name) -> SqlValue {
        const auto found = principals.Find(name);
        return found ? SqlValue::Int(found->principalId) : SqlValue::Null();
    };
    std::set<std::int64_t> connects;  // users with a CONNECT record of their own
    for (const auto& record : database.PermissionCatalog().List()) {
        // These defaults describe a permission on the database itself, and stay for every
        // securable that is neither an object nor a schema.
        std::int64_t classNumber = 0;
        std::string classDescription = "DATABASE";
        std::int64_t major = 0;
        if (record.securable.securableClass == server::Securable::Class::Object) {
            const auto object = database.Objects().Find(record.securable.schema, record.securable.name);
            classNumber = 1;
            classDescription = "OBJECT_OR_COLUMN";
            // An object that cannot be found leaves major_id at 0, and the record is still listed.
            major = object ? object->objectId : 0;
        } else if (record.securable.securableClass == server::Securable::Class::Schema) {
            const auto schema = database.SchemaCatalog().Find(record.securable.name);
            classNumber = 3;
            classDescription = "SCHEMA";
            major = schema ? schema->schemaId : 0;
        }
        const SqlValue grantee = idOf(record.grantee);
        // The state is not looked at: a user with a denied CONNECT counts as well, and so does not
        // also get the implied grant below.
        if (classNumber == 0 && record.permission == "CONNECT" && !grantee.isNull()) connects.insert(grantee.integer);
        Insert(session.Sqlite(), table,
               {SqlValue::Int(classNumber), SqlValue::Text(classDescription), SqlValue::Int(major), SqlValue::Int(0),
                grantee, idOf(record.grantor), SqlValue::Text(PermissionType(record.permission)),
                SqlValue::Text(record.permission), SqlValue::Text(StateCode(record.state)),
                SqlValue::Text(StateDescription(record.state))});
    }
    // CREATE USER grants CONNECT to the new user, from dbo
    for (const auto& user : principals.List()) {
        // Roles and principals with ids up to 4 get no implied row; id 5 is the first that can.
        if (user.type == server::DatabasePrincipalType::DatabaseRole || user.principalId <= 4 ||
            connects.count(user.principalId))
            continue;
        // Written out by hand, so the type and state texts must agree with what PermissionType and
        // the state helpers give for a granted CONNECT.
        Insert(session.Sqlite(), table,
               {SqlValue::Int(0), SqlValue::Text("DATABASE"), SqlValue::Int(0), SqlValue::Int(0),
                SqlValue::Int(user.principalId), SqlValue::Int(1), SqlValue::Text("CO"), SqlValue::Text("CONNECT"),
                SqlValue::Text("G"), SqlValue::Text("GRANT")});
    }
}

void FillServerPermissions(Session& session, const std::string& table) {
    auto& logins = session.Server().LoginCatalog();
    const bool all = SeesEveryServerPrincipal(logins, session.Login());
    auto visible = [&](const server::ServerPrincipal& principal) {
        return all || server::NamesEqual(principal.sid, session.Login().sid);
    };
    // Server rows differ only in grantee, permission and state; class 100, major_id 0 and grantor
    // 1 are the same for each.
    auto row = [&](std::int64_t grantee, const std::string& permission, server::PermissionState state) {
        Insert(session.Sqlite(), table,
               {SqlValue::Int(100), SqlValue::Text("SERVER"), SqlValue::Int(0), SqlValue::Int(0),
                SqlValue::Int(grantee), SqlValue::Int(1), SqlValue::Text(PermissionType(permission)),
                SqlValue::Text(permission), SqlValue::Text(StateCode(state)), SqlValue::Text(StateDescription(state))});
    };
    // Must be complete before the loop over logins below, which adds CONNECT SQL only for logins
    // missing here.
    std::set<std::int64_t> connects;
    for (const auto& record : logins.ListServerPermissions()) {
        const auto grantee = logins.FindPrincipal(record.grantee);
        // Unlike in the database view, a record whose grantee cannot be found is left out, since
        // its visibility cannot be decided.
        if (!grantee || !visible(*grantee)) continue;
        if (record.permission == "CONNECT SQL") connects.insert(grantee->principalId);
        row(grantee->principalId, record.permission, record.state);
    }
    // CREATE LOGIN grants CONNECT SQL to the new login
    for (const auto& login : logins.ListPrincipals())
        if (login.isLogin() && visible(login) && !connects.count(login.principalId))
            row(login.principalId, "CONNECT SQL", server::PermissionState::Grant);
}

}  // namespace

// Returns false, touching nothing, when the key is not one of this group, so that
// RefreshCatalogView can go on to its own views. True means the table was rebuilt, even if it
// ended up with no rows.
bool RefreshServerView(Session& session, const std::string& key) {
    const auto started = StartCatalogView(session, key, kShapes);
    if (!started) return false;
    const std::string& table = *started;
    if (key == "sys.dm_exec_sessions")
        FillSessions(session, table, false);
    else if (key == "sys.sysprocesses")
        FillSessions(session, table, true);
    else if (key == "sys.database_role_members")
        FillDatabaseRoleMembers(session, table);
    else if (key == "sys.server_role_members")
        FillServerRoleMembers(session, table);
    else if (key == "sys.database_permissions")
        FillDatabasePermissions(session, table);
    else
        FillServerPermissions(session, table);
    return true;
}

}  // namespace sqlstore::local::tsql
