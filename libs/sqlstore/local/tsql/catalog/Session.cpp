/*
 * Keeps one connection's login, databases and impersonation stack, and answers who the session is
 * and what it may do. A database is opened through OpenFor, which checks access and registers the
 * T-SQL functions on its handle with this session as their context. Answers about rights are kept
 * in m_rights, filled on first use: the login gives sysadmin, that helps to choose the database
 * user, and the user decides the roles. Whatever changes the user or the database must therefore
 * clear them, as Impersonate, Revert and Use do, while CheckRights clears them when a change
 * counter has moved.
 */
#include "libs/sqlstore/local/tsql/catalog/Session.h"
#include "libs/sqlstore/local/tsql/types/Arithmetic.h"

#include <sqlite3.h>
#include <unistd.h>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/server/ProgrammableObjects.h"
#include "libs/sqlstore/local/tsql/catalog/Query.h"
#include "libs/sqlstore/local/tsql/translate/SqliteAuthorizer.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::tsql {

namespace {

void Configure(sqlite3* db, FunctionContext* context) {
    // "x" is a name, never a string: an unknown column must fail, not become text.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // SQLite keeps this setting for each connection and ignores it inside a transaction, so it is
    // set on every handle as it is opened.
    ExecSql(db, "PRAGMA foreign_keys = ON");
    RegisterFunctions(db, context);
    RegisterArithmetic(db);
    InstallAuthorizer(db);
}

}  // namespace

Session::Session(std::unique_ptr<server::ServerFolder> server, server::ServerPrincipal login,
                 const std::string& database, const std::string& programName)
    : m_server(std::move(server)), m_login(std::move(login)) {
    // m_database is still empty while OpenFor runs here, so OpenFor and the IsSysadmin and Login
    // calls it makes must not use it.
    m_database = OpenFor(database.empty() ? m_login.defaultDatabase : database, true);
    server::SessionInfo info;
    info.loginName = m_login.name;
    info.programName = programName;
    char host[256] = {};
    // One byte less than the buffer is offered, so the zeroed last byte ends even a host name that
    // fills it. On failure the name stays empty.
    if (gethostname(host, sizeof host - 1) == 0) info.hostName = host;
    info.databaseId = m_server->DatabaseId(m_database->Name());
    try {
        // Registration comes last because it needs the id of the opened database; its failure is
        // reported as a failed connection, like a refused database.
        m_registration = std::make_unique<server::SessionRegistration>(m_server->Folder(), m_server->Access(), info);
    } catch (const engine::EngineError& error) {
        throw engine::ConnectError(error.what());
    }
}

// Members are destroyed in reverse order of declaration: the registration goes before the
// databases, and the databases before the server folder they were opened from.
Session::~Session() = default;

std::unique_ptr<server::DatabaseFile> Session::OpenFor(const std::string& name, bool atConnect) {
    std::unique_ptr<server::DatabaseFile> file;
    try {
        file = m_server->OpenDatabase(name);
    } catch (const engine::EngineError& error) {
        if (atConnect) throw engine::ConnectError(error.what());
        throw;
    }
    // master lets every login in, as its guest user does on SQL Server
    const bool master = server::NamesEqual(file->Name(), server::ServerFolder::kMasterDatabase);
    // The user is looked up in the file just opened, not in the current database. The sid is used
    // because it stays the same when the login is renamed.
    if (!master && !IsSysadmin() && !file->Principals().FindUserForLogin(m_login.sid)) {
        if (atConnect) throw errors::AsConnectError(errors::DatabaseRefusedAtLogin(name));
        throw errors::DatabaseNotAccessible(m_login.name, name);
    }
    // The handle's functions get a pointer to this session, so the session must stay at its
    // address while the handle is open; its copying is deleted.
    Configure(file->Handle(), this);
    RegisterUserFunctionCall(file->Handle(), this);
    return file;
}

const server::ServerPrincipal& Session::Login() {
    // a rename shows in the catalog alone: the login is found again by its sid
    if (!m_rights.loginRead) {
        // When the sid is no longer found, the login last read stays in use. Either way the flag
        // below stops further lookups until the rights are forgotten.
        if (auto now = m_server->LoginCatalog().FindLoginBySid(m_login.sid)) m_login = std::move(*now);
        m_rights.loginRead = true;
    }
    return m_login;
}

bool Session::IsSysadmin() {
    // Tested before the kept answer, so an impersonated user never gets the login's sysadmin
    // rights.
    if (!m_impersonation.empty()) return false;
    if (!m_rights.sysadmin) m_rights.sysadmin = m_server->LoginCatalog().IsSysadmin(Login().name);
    return *m_rights.sysadmin;
}

std::optional<std::string> Session::DatabaseUser() {
    if (!m_impersonation.empty()) return m_impersonation.back();
    // The outer optional tells whether the question has been answered and the inner one holds the
    // user. "No user" is thus kept too, and is not looked up again at each call.
    if (!m_rights.user) {
        if (auto user = m_database->Principals().FindUserForLogin(m_login.sid))
            m_rights.user = user->name;
        else if (IsSysadmin())
            m_rights.user = std::string(server::dbprincipal::Dbo);
        else if (server::NamesEqual(m_database->Name(), server::ServerFolder::kMasterDatabase))
            m_rights.user = std::string(server::dbprincipal::Guest);
        else
            m_rights.user.emplace();  // none: its user has gone
    }
    return *m_rights.user;
}

std::string Session::CurrentUser() {
    return DatabaseUser().value_or(server::dbprincipal::Guest);
}

void Session::ForgetRights() {
    m_rights = {};
}

// Drops no more than the moved counter calls for. If the catalog's counter stays at 7 while the
// database's goes from 12 to 13, the user and roles are read again but the login and its sysadmin
// answer stay.
std::optional<std::uint32_t> Session::CheckRights() {
    // a sysadmin's rights live in the catalog alone; a user's also in the database
    const auto catalog = m_server->Catalog().changeCounter();
    // The change counter and the schema cookie come from one read, so the cookie returned belongs
    // to the state the rights were checked against.
    const auto counters = m_database->Sqlite().counters();
    const auto database = counters ? std::optional<std::uint32_t>(counters->changeCounter) : std::nullopt;
    // Two empty optionals compare equal, so the test for an unreadable counter is needed: without
    // it, two failed reads in a row would pass for "no change".
    if (!catalog || catalog != m_rights.catalogCounter) {
        m_rights = {};
    } else if (!database || database != m_rights.databaseCounter) {
        m_rights.user.reset();
        m_rights.roles.clear();
    }
    // Stored after the reset above, which clears the counters as well.
    m_rights.catalogCounter = catalog;
    m_rights.databaseCounter = database;
    return counters ? std::optional<std::uint32_t>(counters->schemaCookie) : std::nullopt;
}

bool Session::HasDatabaseRole(std::initializer_list<const char*> roles) {
    if (IsSysadmin()) return true;
    std::string key;
    // The key is the list as given, such as "a,b," for roles a and b; the same roles in another
    // order get an entry of their own with the same answer. The user is not part of the key, so
    // the map has to be cleared when the user changes.
    for (const char* role : roles) key += std::string(role) + ",";
    if (const auto known = m_rights.roles.find(key); known != m_rights.roles.end()) return known->second;
    const bool has = HasDatabaseRoleUncached(roles);
    m_rights.roles[key] = has;
    return has;
}

bool Session::HasDatabaseRoleUncached(std::initializer_list<const char*> roles) {
    // guest has public's rights only: none of the roles
    const auto current = DatabaseUser();
    if (!current || server::NamesEqual(*current, server::dbprincipal::Guest)) return false;
    const std::string& user = *current;
    if (server::NamesEqual(user, server::dbprincipal::Dbo)) return true;
    auto& principals = m_database->Principals();
    // A membership that cannot be told, as an empty optional, counts as not being a member.
    if (principals.IsRoleMember(server::dbprincipal::DbOwner, user).value_or(false)) return true;
    for (const char* role : roles)
        if (principals.IsRoleMember(role, user).value_or(false)) return true;
    return false;
}

void Session::Impersonate(const std::string& user) {
    m_impersonation.push_back(user);
    // The kept roles belong to the previous user and would otherwise be given to the new one.
    ForgetRights();
}

void Session::Revert() {
    // With no switch to undo this does nothing, and the kept rights stay valid.
    if (m_impersonation.empty()) return;
    m_impersonation.pop_back();
    ForgetRights();
}

void Session::RevertTo(std::size_t depth) {
    // Only ever shortens the stack: with three users on it, depth 1 leaves the first, and depth 3
    // or more changes nothing.
    if (m_impersonation.size() <= depth) return;
    m_impersonation.resize(depth);
    ForgetRights();
}

void Session::Use(const std::string& name) {
    // Naming the current database is no move: its cursors and kept rights survive, and it is
    // allowed even under impersonation.
    if (server::NamesEqual(name, m_database->Name())) return;
    if (!m_impersonation.empty()) throw errors::NotSupported("USE under EXECUTE AS USER");
    std::unique_ptr<server::DatabaseFile> next;
    for (auto it = m_held.begin(); it != m_held.end(); ++it) {
        if (server::NamesEqual((*it)->Name(), name)) {
            next = std::move(*it);
            m_held.erase(it);
            break;
        }
    }
    // The next database is found or opened before the current one is touched, so a refusal leaves
    // the session where it was.
    if (!next) next = OpenFor(name, false);
    // Any other database is closed by the assignment below, which drops its only owner.
    if (m_database->IsSingleUser()) m_held.push_back(std::move(m_database));
    m_database = std::move(next);
    // A keyset cursor's table and keys mean something only in the database it was opened in.
    cursors.clear();
    ForgetRights();
    m_registration->SetDatabase(m_server->DatabaseId(m_database->Name()));
}

// The session keeps ownership. The pointer survives a move between current and held, but not a USE
// that leaves a database which is not in single-user mode.
server::DatabaseFile* Session::HeldDatabase(const std::string& name) {
    if (server::NamesEqual(name, m_database->Name())) return m_database.get();
    for (auto& held : m_held)
        if (server::NamesEqual(held->Name(), name)) return held.get();
    return nullptr;
}

server::DatabaseFile& Session::HoldDatabase(const std::string& name) {
    if (auto* held = HeldDatabase(name)) return *held;
    m_held.push_back(OpenFor(name, false));
    return *m_held.back();
}

// Splits the name at the dots outside brackets and quotes, then reads the parts from the right:
// object, schema, database. '[a.b].[c]]d]' gives the schema "a.b" and the object "c]d".
std::optional<long long> Session::ObjectId(const std::string& name, const std::string& type) {
    // OBJECT_ID('[dbo].[X]'): the text is a (possibly bracketed) multi-part name
    std::vector<std::string> parts;
    std::string current;
    bool bracket = false, quoted = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char ch = name[i];
        if (bracket) {
            // A doubled closing bracket stands for one bracket in the name; the extra increment
            // skips its second half.
            if (ch == ']' && i + 1 < name.size() && name[i + 1] == ']')
                current += ']', ++i;
            else if (ch == ']')
                bracket = false;
            else
                current += ch;
        } else if (quoted) {
            if (ch == '"')
                quoted = false;
            else
                current += ch;
        } else if (ch == '[') {
            bracket = true;
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == '.') {
            parts.push_back(current);
            current.clear();
        } else {
            current += ch;
        }
    }
    // The last part has no dot after it to push it. The list therefore has at least one entry,
    // even for an empty name.
    parts.push_back(current);
    // Four parts or an empty object name, as in "dbo.", find nothing. This also makes reading the
    // first character below valid.
    if (parts.size() > 3 || parts.back().empty()) return std::nullopt;
    if (parts.back().front() == '#') {
        // OBJECT_ID('tempdb..#t'): the session's #table, with an id below zero as on the server
        if (!type.empty() && server::ObjectTypeFromCode(type) != server::ObjectType::UserTable) return std::nullopt;
        Query query(Sqlite(), "SELECT rowid FROM temp.sqlite_schema WHERE type = 'table' AND name = ? COLLATE NOCASE",
                    {SqlValue::Text(parts.back())});
        if (!query.Step()) return std::nullopt;
        // Row 5 of the temporary schema gives -1005. Rowids start at 1 here, so these ids stay
        // below -1000.
        return -1000 - query.Column(0).integer;
    }
    // Only the current database is searched; a name that points to another one gives no id.
    if (parts.size() == 3 && !parts[0].empty() && !server::NamesEqual(parts[0], m_database->Name()))
        return std::nullopt;
    // A missing or empty schema means dbo, so "T" and "db..T" both look for dbo.T.
    const std::string schema = parts.size() >= 2 && !parts[parts.size() - 2].empty() ? parts[parts.size() - 2] : "dbo";
    const auto object = m_database->Objects().Find(schema, parts.back());
    if (!object) return std::nullopt;
    if (!type.empty()) {
        const auto wanted = server::ObjectTypeFromCode(type);
        // An unknown type code gives no id, just like an object of another type.
        if (!wanted || *wanted != object->type) return std::nullopt;
    }
    return object->objectId;
}

std::optional<std::string> Session::ObjectName(long long id) {
    if (auto object = m_database->Objects().FindById(id)) return object->name;
    return std::nullopt;
}

std::string Session::DatabaseName() {
    return m_database->Name();
}

std::optional<std::string> Session::DatabaseNameById(long long id) {
    const auto names = m_server->ListDatabases();
    // There is no lookup by id, so each database's id is compared until one matches.
    for (const auto& name : names)
        if (m_server->DatabaseId(name) == id) return name;
    return std::nullopt;
}

std::optional<long long> Session::DatabaseId(const std::string& name) {
    const auto id = m_server->DatabaseId(name);
    // Zero stands for no such database and becomes an empty result.
    if (id == 0) return std::nullopt;
    return id;
}

std::string Session::LoginName() {
    return Login().name;
}

std::string Session::UserName() {
    return CurrentUser();
}

std::optional<bool> Session::IsServerRoleMember(const std::string& role, const std::optional<std::string>& login) {
    return m_server->LoginCatalog().IsRoleMember(role, login ? *login : m_login.name);
}

std::optional<bool> Session::IsDatabaseRoleMember(const std::string& role) {
    // A sysadmin counts as a member without a membership row, but only when the name exists in the
    // database; for an unknown name the ordinary lookup decides the answer.
    if (IsSysadmin() && m_database->Principals().Find(role)) return true;
    return m_database->Principals().IsRoleMember(role, CurrentUser());
}

std::optional<std::string> Session::ServerProperty(const std::string& name) {
    return m_server->Properties().Get(name);
}

std::optional<std::string> Session::SchemaName(std::optional<long long> id) {
    // No id asks for the default schema, which is dbo whoever the user is; an id that is not found
    // gives an empty result instead.
    if (!id) return std::string("dbo");
    if (auto schema = m_database->SchemaCatalog().FindById(*id)) return schema->name;
    return std::nullopt;
}

}  // namespace sqlstore::local::tsql
