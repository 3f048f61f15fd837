#include "libs/sqlstore/local/server/ServerFolder.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/CatalogTime.h"
#include "libs/sqlstore/local/server/Principal.h"
#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/server/OsAccount.h"
#include "libs/sqlstore/local/server/Sid.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::server {
namespace fs = std::filesystem;
namespace {

constexpr const char* kCatalogFormat = "dbu-local-server-1";

constexpr const char* kCatalogSchema = R"sql(
CREATE TABLE catalog_info (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE server_principals (
    principal_id INTEGER PRIMARY KEY,
    name TEXT NOT NULL COLLATE NOCASE UNIQUE,
    type TEXT NOT NULL CHECK (type IN ('S', 'U', 'R')),
    sid TEXT NOT NULL UNIQUE,
    is_disabled INTEGER NOT NULL DEFAULT 0,
    is_fixed_role INTEGER NOT NULL DEFAULT 0,
    password_hash TEXT,
    default_database TEXT NOT NULL DEFAULT '',
    default_language TEXT NOT NULL DEFAULT '',
    check_policy INTEGER NOT NULL DEFAULT 1,
    create_date TEXT NOT NULL,
    modify_date TEXT NOT NULL);
CREATE TABLE server_role_members (
    role_principal_id INTEGER NOT NULL,
    member_principal_id INTEGER NOT NULL,
    PRIMARY KEY (role_principal_id, member_principal_id));
CREATE TABLE server_permissions (
    permission TEXT NOT NULL COLLATE NOCASE,
    grantee_principal_id INTEGER NOT NULL,
    state TEXT NOT NULL CHECK (state IN ('G', 'W', 'D')),
    PRIMARY KEY (permission, grantee_principal_id));
CREATE TABLE server_properties (name TEXT PRIMARY KEY COLLATE NOCASE, value TEXT NOT NULL);
CREATE TABLE databases (
    database_id INTEGER PRIMARY KEY,
    name TEXT NOT NULL COLLATE NOCASE UNIQUE,
    file TEXT NOT NULL UNIQUE,
    create_date TEXT NOT NULL);
)sql";

// Fixed principals with SQL Server's ids: sa, then the fixed server roles.
constexpr FixedPrincipal kFixedPrincipals[] = {
    {1, kSaLogin, 'S'},
    {2, serverrole::Public, 'R'},
    {3, serverrole::Sysadmin, 'R'},
    {4, serverrole::Securityadmin, 'R'},
    {5, serverrole::Serveradmin, 'R'},
    {6, serverrole::Setupadmin, 'R'},
    {7, serverrole::Processadmin, 'R'},
    {8, serverrole::Diskadmin, 'R'},
    {9, serverrole::Dbcreator, 'R'},
    {10, serverrole::Bulkadmin, 'R'},
};

// A file name that shows the database's name but can never leave the databases folder.
std::string SafeFileStem(std::string_view name) {
    std::string stem;
    for (char c : FoldCase(name)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        stem += plain ? c : '_';
        if (stem.size() == 64) break;
    }
    return stem;
}

[[noreturn]] void FolderError(const fs::path& folder, const std::string& why) {
    throw tsql::errors::AsConnectError(tsql::errors::ServerFolderUnusable(folder.string(), why));
}

int CompatibilityLevelFor(const std::string& majorVersion) {
    int major = 0;
    for (char c : majorVersion) {
        if (c < '0' || c > '9' || major > 1000) break;
        major = major * 10 + (c - '0');
    }
    return std::clamp(major * 10, 100, 160);
}

}  // namespace

ServerFolder::ServerFolder(fs::path folder, ServerAccess access)
    : m_folder(std::move(folder)),
      m_access(access),
      m_catalog(m_folder / kCatalogFileName, SqliteFile::Mode::OpenExisting),
      m_logins(m_catalog),
      m_properties(m_catalog),
      m_moduleKeys(m_catalog) {}

ServerFolder::~ServerFolder() = default;

std::unique_ptr<ServerFolder> ServerFolder::Create(const fs::path& folderIn, bool withIntegratedLogin,
                                                   const std::string& sharedGroup) {
    std::error_code ec;
    const fs::path folder = fs::absolute(folderIn, ec);
    if (ec) throw tsql::errors::FolderUnusable(folderIn.string(), ec.message());
    if (fs::exists(folder / kCatalogFileName, ec)) throw tsql::errors::ServerAlreadyExists(folder.string());
    const ServerAccess access = sharedGroup.empty() ? ServerAccess::Private() : ServerAccess::SharedWith(sharedGroup);
    std::optional<std::string> account;
    if (withIntegratedLogin) {
        account = CurrentOsAccountName();
        if (!account) throw tsql::errors::OsAccountWithoutName();
    }
    access.MakeFolder(folder);
    access.MakeFolder(folder / kDatabasesFolderName);

    std::unique_ptr<ServerFolder> server;
    bool madeCatalog = false;
    try {
        access.CreateFile(folder / kCatalogFileName);
        madeCatalog = true;
        server.reset(new ServerFolder(folder, access));
        server->InitialiseCatalog(withIntegratedLogin);
        server->CreateDatabase(kMasterDatabase);
        if (account) {
            server->m_logins.CreateOsLogin(*account);
            server->m_logins.AddRoleMember(serverrole::Sysadmin, *account);
        }
    } catch (...) {
        // Leave no half-made server behind: the catalog decides whether a server exists.
        server.reset();
        if (madeCatalog) {
            fs::remove(folder / kCatalogFileName, ec);
            fs::remove_all(folder / kDatabasesFolderName, ec);
        }
        throw;
    }
    return server;
}

void ServerFolder::InitialiseCatalog(bool /*withIntegratedLogin*/) {
    SqliteTransaction transaction(m_catalog);
    m_catalog.exec(kCatalogSchema);
    SqliteStatement(m_catalog, "INSERT INTO catalog_info (key, value) VALUES ('format', ?)")
        .bind(1, std::string_view(kCatalogFormat))
        .run();
    for (const auto& fixed : kFixedPrincipals) {
        SqliteStatement insert(
            m_catalog, std::string("INSERT INTO server_principals (principal_id, name, type, sid, is_disabled, "
                                   "is_fixed_role, default_database, default_language, create_date, modify_date) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ") +
                           kNowSql + ", " + kNowSql + ")");
        const bool role = fixed.type == 'R';
        insert.bind(1, fixed.id)
            .bind(2, std::string_view(fixed.name))
            .bind(3, std::string(1, fixed.type))
            .bind(4, fixed.id == 1 ? std::string("01") : NewSid())
            .bind(5, std::int64_t{!role})  // sa stays disabled until given a password and enabled
            .bind(6, std::int64_t{role})
            .bind(7, std::string_view(role ? "" : kMasterDatabase))
            .bind(8, std::string_view(role ? "" : "us_english"))
            .run();
    }
    SqliteStatement(m_catalog, "INSERT INTO server_role_members (role_principal_id, member_principal_id) VALUES (3, 1)")
        .run();
    m_moduleKeys.Get();  // the key for encrypted modules is made with the server
    transaction.commit();
}

std::unique_ptr<ServerFolder> ServerFolder::Open(const fs::path& folderIn) {
    std::error_code ec;
    const fs::path folder = fs::absolute(folderIn, ec);
    if (ec || !fs::exists(folder, ec)) FolderError(folderIn, "does not exist.");
    if (!fs::is_directory(folder, ec)) FolderError(folder, "is not a folder.");
    // Whose it is comes first: nothing in a folder others can change is trusted.
    const ServerAccess access = ServerAccess::OfFolder(folder);
    if (::access(folder.c_str(), R_OK | X_OK) != 0) FolderError(folder, "cannot be read.");
    const fs::path catalog = folder / kCatalogFileName;
    if (!fs::exists(catalog, ec)) FolderError(folder, "holds no local server (no catalog.db).");
    access.CheckFolder(folder / kDatabasesFolderName);
    access.CheckSqliteFile(catalog);
    if (::access(catalog.c_str(), R_OK | W_OK) != 0)
        FolderError(folder, "has a catalog that cannot be read and written.");
    std::unique_ptr<ServerFolder> server;
    try {
        server.reset(new ServerFolder(folder, access));
        server->CheckCatalog();
    } catch (const engine::ConnectError&) {
        throw;
    } catch (const engine::EngineError& error) {
        FolderError(folder, std::string("has a corrupt catalog: ") + error.what());
    }
    return server;
}

void ServerFolder::CheckCatalog() const {
    SqliteStatement query(m_catalog, "SELECT value FROM catalog_info WHERE key = 'format'");
    if (!query.step() || query.text(0) != kCatalogFormat) FolderError(m_folder, "has a catalog of an unknown format.");
}

std::string ServerFolder::ServerName() const {
    return m_properties.Get("ServerName").value_or("localhost");
}

std::string ServerFolder::CanonicalDatabaseName(std::string_view name) const {
    SqliteStatement query(m_catalog, "SELECT name FROM databases WHERE name = ? COLLATE NOCASE");
    query.bind(1, name);
    return query.step() ? query.text(0) : std::string();
}

bool ServerFolder::DatabaseExists(std::string_view name) const {
    return !CanonicalDatabaseName(name).empty();
}

std::int64_t ServerFolder::DatabaseId(std::string_view name) const {
    SqliteStatement query(m_catalog, "SELECT database_id FROM databases WHERE name = ? COLLATE NOCASE");
    query.bind(1, name);
    return query.step() ? query.number(0) : 0;
}

std::vector<std::string> ServerFolder::ListDatabases() const {
    SqliteStatement query(m_catalog, "SELECT name FROM databases ORDER BY database_id");
    std::vector<std::string> names;
    while (query.step()) names.push_back(query.text(0));
    return names;
}

fs::path ServerFolder::DatabaseFilePath(std::string_view name) const {
    SqliteStatement query(m_catalog, "SELECT file FROM databases WHERE name = ? COLLATE NOCASE");
    query.bind(1, name);
    if (!query.step()) throw tsql::errors::DatabaseNotFound(name);
    const fs::path file(query.text(0));
    if (file.empty() || file != file.filename() || file == "." || file == "..")
        throw tsql::errors::CatalogEntryCorrupt(name);
    return m_folder / kDatabasesFolderName / file;
}

void ServerFolder::CreateDatabase(std::string_view name, std::string_view ownerLogin) {
    CheckName(name, "database");
    const auto owner = m_logins.FindPrincipal(ownerLogin);
    if (!owner || !owner->isLogin()) throw tsql::errors::OwnerLoginNotFound(ownerLogin);
    const int compatibility = CompatibilityLevelFor(m_properties.Get("ProductMajorVersion").value_or("16"));

    SqliteTransaction transaction(m_catalog);
    if (DatabaseExists(name)) throw tsql::errors::DatabaseAlreadyExists(name);
    std::int64_t id = 1;
    if (!NamesEqual(name, kMasterDatabase)) {
        SqliteStatement next(m_catalog, "SELECT max(coalesce(max(database_id) + 1, 5), 5) FROM databases");
        next.step();
        id = next.number(0);
    }
    const fs::path folder = m_folder / kDatabasesFolderName;
    std::string file = SafeFileStem(name) + ".db";
    std::error_code ec;
    auto taken = [&](const std::string& candidate) {
        SqliteStatement query(m_catalog, "SELECT 1 FROM databases WHERE file = ?");
        query.bind(1, candidate);
        return query.step() || fs::exists(folder / candidate, ec) || fs::exists(folder / (candidate + ".lock"), ec);
    };
    if (taken(file)) file = SafeFileStem(name) + "-" + std::to_string(id) + ".db";
    if (taken(file)) throw tsql::errors::DatabaseFileExists(name, file);

    SqliteStatement(
        m_catalog,
        std::string("INSERT INTO databases (database_id, name, file, create_date) VALUES (?, ?, ?, ") + kNowSql + ")")
        .bind(1, id)
        .bind(2, name)
        .bind(3, file)
        .run();
    DatabaseFile::Initialise(folder / file, name, compatibility, owner->sid, m_access);
    try {
        transaction.commit();
    } catch (...) {
        fs::remove(folder / file, ec);
        throw;
    }
}

void ServerFolder::DropDatabase(std::string_view name) {
    if (NamesEqual(name, kMasterDatabase)) throw tsql::errors::MasterNotDropped();
    const fs::path file = DatabaseFilePath(name);
    const std::string canonical = CanonicalDatabaseName(name);
    // Hold it exclusively while it goes, so no connection slips in.
    ExclusiveLock lock(DatabaseFile::LockFileFor(file), canonical, m_access);
    try {
        lock.MakeExclusive();
    } catch (const engine::EngineError&) {
        throw tsql::errors::DatabaseInUse(canonical);
    }
    SqliteTransaction transaction(m_catalog);
    SqliteStatement(m_catalog, "DELETE FROM databases WHERE name = ? COLLATE NOCASE").bind(1, name).run();
    transaction.commit();
    std::error_code ec;
    fs::remove(file, ec);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) fs::remove(fs::path(file.string() + suffix), ec);
    fs::remove(DatabaseFile::LockFileFor(file), ec);
}

std::unique_ptr<DatabaseFile> ServerFolder::OpenDatabase(std::string_view name) {
    const fs::path file = DatabaseFilePath(name);
    return std::make_unique<DatabaseFile>(file, CanonicalDatabaseName(name), m_access, m_moduleKeys);
}

}  // namespace sqlstore::local::server
