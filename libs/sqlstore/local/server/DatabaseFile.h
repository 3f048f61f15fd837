#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "libs/sqlstore/local/server/DatabasePrincipals.h"
#include "libs/sqlstore/local/server/ExclusiveLock.h"
#include "libs/sqlstore/local/server/Permissions.h"
#include "libs/sqlstore/local/server/ProgrammableObjects.h"
#include "libs/sqlstore/local/server/Schemas.h"
#include "libs/sqlstore/local/server/SqliteFile.h"

namespace sqlstore::local::server {

class ModuleKeyStore;
class ServerAccess;

// One database of a server, open for one connection: its SQLite file (user tables live
// there under their own names; our catalog tables carry kReservedPrefix) and the shared
// use lock, held until this object is destroyed. Made by ServerFolder::OpenDatabase.
class DatabaseFile {
public:
    // Opens and checks the file; takes the lock first. A file of an earlier build is brought
    // to this build's form (in one transaction) before anything else reads it. Throws
    // engine::EngineError for a missing or corrupt file, a file (or journal, or lock file)
    // that others than the server's owner or group can use, and a database in single-user use
    // by someone else. keys: the server's, for encrypted modules; it outlives this object.
    DatabaseFile(const std::filesystem::path& file, std::string name, const ServerAccess& access, ModuleKeyStore& keys);
    ~DatabaseFile();
    DatabaseFile(const DatabaseFile&) = delete;
    DatabaseFile& operator=(const DatabaseFile&) = delete;

    // Makes a new, empty database file with its catalog and the server's mode; refuses an
    // existing file.
    static void Initialise(const std::filesystem::path& file, std::string_view name, int compatibilityLevel,
                           const std::string& ownerSid, const ServerAccess& access);

    const std::string& Name() const { return m_name; }
    SqliteFile& Sqlite() { return m_sqlite; }
    sqlite3* Handle() const { return m_sqlite.handle(); }

    DatabasePrincipals& Principals() { return m_principals; }
    Schemas& SchemaCatalog() { return m_schemas; }
    Permissions& PermissionCatalog() { return m_permissions; }
    ProgrammableObjects& Objects() { return m_objects; }

    // ALTER DATABASE ... SET SINGLE_USER / MULTI_USER: the lock, not a stored state.
    void SetSingleUser() { m_lock.MakeExclusive(); }
    void SetMultiUser() { m_lock.MakeShared(); }
    bool IsSingleUser() const { return m_lock.IsExclusive(); }

    // ALTER DATABASE ... SET COMPATIBILITY_LEVEL = n (kept in the file). Valid: 100..160 by tens.
    int CompatibilityLevel() const;
    void SetCompatibilityLevel(int level);

    static std::filesystem::path LockFileFor(const std::filesystem::path& file);
    // The format marks of $dbu_info: this build's, and those an open converts.
    static bool IsCurrentFormat(const std::string& format);
    static bool IsConvertibleFormat(const std::string& format);

private:
    void ConvertFrom(const std::string& format);
    void ConvertToCollation(bool fromNocase);
    void SealEncryptedModules();
    void ScrubFreeSpace();

    ExclusiveLock m_lock;  // first: the lock is taken before the file is opened
    std::string m_name;
    SqliteFile m_sqlite;
    DatabasePrincipals m_principals;
    Schemas m_schemas;
    Permissions m_permissions;
    ProgrammableObjects m_objects;
};

}  // namespace sqlstore::local::server
