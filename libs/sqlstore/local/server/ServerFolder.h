#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "libs/sqlstore/local/server/DatabaseFile.h"
#include "libs/sqlstore/local/server/Logins.h"
#include "libs/sqlstore/local/server/ModuleKeyStore.h"
#include "libs/sqlstore/local/server/ServerAccess.h"
#include "libs/sqlstore/local/server/ServerProperties.h"
#include "libs/sqlstore/local/server/SqliteFile.h"

namespace sqlstore::local::server {

// A local server: a folder with the catalog (catalog.db: logins, server roles and
// permissions, properties, the list of databases) and one SQLite file per database
// (databases/). Every change to the catalog is one transaction. The folder and its files are
// its owner's alone, or one group's (see ServerAccess). The databases it opens use its
// catalog: they must not outlive it.
class ServerFolder {
public:
    static constexpr const char* kCatalogFileName = "catalog.db";
    static constexpr const char* kDatabasesFolderName = "databases";
    static constexpr const char* kMasterDatabase = "master";

    // Makes a server in folder (created when missing; must hold no server yet) with the
    // fixed roles, the disabled sa login and the master database. With an integrated
    // login, the creating OS account gets one and is sysadmin. Private to the creating OS
    // account, or, with sharedGroup, for the members of that group (the caller must be one).
    // Throws engine::EngineError.
    static std::unique_ptr<ServerFolder> Create(const std::filesystem::path& folder, bool withIntegratedLogin = true,
                                                const std::string& sharedGroup = {});
    // Opens an existing server. A missing or unreadable folder, a folder without a catalog,
    // a corrupt catalog, a private server of another OS account, a shared one of a group the
    // caller is not in, and a folder or file that others can use: engine::ConnectError naming
    // the folder or file.
    static std::unique_ptr<ServerFolder> Open(const std::filesystem::path& folder);

    ~ServerFolder();
    ServerFolder(const ServerFolder&) = delete;
    ServerFolder& operator=(const ServerFolder&) = delete;

    const std::filesystem::path& Folder() const { return m_folder; }
    const ServerAccess& Access() const { return m_access; }
    std::string ServerName() const;  // the host's name, as @@SERVERNAME

    Logins& LoginCatalog() { return m_logins; }
    ServerProperties& Properties() { return m_properties; }
    ModuleKeyStore& ModuleKeys() { return m_moduleKeys; }
    SqliteFile& Catalog() { return m_catalog; }

    // CREATE DATABASE: "Database 'X' already exists. Choose a different database name."
    // The owner is the given login (its sid), dbo of the new database.
    void CreateDatabase(std::string_view name, std::string_view ownerLogin = kSaLogin);
    bool DatabaseExists(std::string_view name) const;
    std::vector<std::string> ListDatabases() const;        // by database_id, as created
    std::int64_t DatabaseId(std::string_view name) const;  // 0 when unknown
    // DROP DATABASE: refused for master and while the database is in use.
    void DropDatabase(std::string_view name);
    // The database under its catalog name (the case as created). Unknown: engine::EngineError
    // "Database 'X' does not exist. Make sure that the name is entered correctly."
    std::unique_ptr<DatabaseFile> OpenDatabase(std::string_view name);
    std::filesystem::path DatabaseFilePath(std::string_view name) const;
    std::string CanonicalDatabaseName(std::string_view name) const;

private:
    ServerFolder(std::filesystem::path folder, ServerAccess access);
    void InitialiseCatalog(bool withIntegratedLogin);
    void CheckCatalog() const;

    std::filesystem::path m_folder;
    ServerAccess m_access;
    SqliteFile m_catalog;
    Logins m_logins;
    ServerProperties m_properties;
    ModuleKeyStore m_moduleKeys;
};

}  // namespace sqlstore::local::server
