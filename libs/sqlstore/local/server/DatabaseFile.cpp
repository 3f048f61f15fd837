#include "libs/sqlstore/local/server/DatabaseFile.h"

#include <sqlite3.h>

#include <system_error>
#include <utility>
#include <vector>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/CatalogTime.h"
#include "libs/sqlstore/local/server/Collation.h"
#include "libs/sqlstore/local/server/ModuleKeyStore.h"
#include "libs/sqlstore/local/server/Principal.h"
#include "libs/sqlstore/local/server/ServerAccess.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::server {
namespace fs = std::filesystem;
namespace {

// 4: the text of an encrypted module is sealed with the server's key; 3 kept it in clear;
// 3: kCollation folds case beyond ASCII; 2 had its indexes in ASCII-only order; 1 had the
// character columns of user tables under NOCASE.
constexpr const char* kDatabaseFormat = "dbu-local-database-4";
constexpr const char* kFormatBeforeSealing = "dbu-local-database-3";
constexpr const char* kFormatBeforeUnicodeCase = "dbu-local-database-2";
constexpr const char* kFormatBeforeCollation = "dbu-local-database-1";
// In $dbu_info while the free space of a converted file may still hold clear texts that an
// earlier build deleted (a dropped encrypted module, say).
constexpr const char* kScrubKey = "scrub_free_space";

constexpr const char* kDatabaseSchema = R"sql(
CREATE TABLE "$dbu_info" (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE "$dbu_principals" (
    principal_id INTEGER PRIMARY KEY,
    name TEXT NOT NULL COLLATE NOCASE UNIQUE,
    type TEXT NOT NULL CHECK (type IN ('S', 'U', 'R')),
    sid TEXT,
    default_schema TEXT NOT NULL DEFAULT '',
    owning_principal_id INTEGER,
    is_fixed_role INTEGER NOT NULL DEFAULT 0,
    create_date TEXT NOT NULL,
    modify_date TEXT NOT NULL);
CREATE UNIQUE INDEX "$dbu_principals_sid" ON "$dbu_principals" (sid) WHERE sid IS NOT NULL;
CREATE TABLE "$dbu_role_members" (
    role_principal_id INTEGER NOT NULL,
    member_principal_id INTEGER NOT NULL,
    PRIMARY KEY (role_principal_id, member_principal_id));
CREATE TABLE "$dbu_schemas" (
    schema_id INTEGER PRIMARY KEY,
    name TEXT NOT NULL COLLATE NOCASE UNIQUE,
    principal_id INTEGER NOT NULL);
CREATE TABLE "$dbu_permissions" (
    class TEXT NOT NULL CHECK (class IN ('DATABASE', 'SCHEMA', 'OBJECT')),
    schema_name TEXT NOT NULL COLLATE NOCASE,
    object_name TEXT NOT NULL COLLATE NOCASE,
    permission TEXT NOT NULL COLLATE NOCASE,
    grantee_principal_id INTEGER NOT NULL,
    grantor_principal_id INTEGER NOT NULL,
    state TEXT NOT NULL CHECK (state IN ('G', 'W', 'D')),
    PRIMARY KEY (class, schema_name, object_name, permission, grantee_principal_id));
CREATE TABLE "$dbu_objects" (
    object_id INTEGER PRIMARY KEY,
    schema_id INTEGER NOT NULL,
    name TEXT NOT NULL COLLATE NOCASE,
    type TEXT NOT NULL,
    definition TEXT NOT NULL,
    is_encrypted INTEGER NOT NULL DEFAULT 0,
    parent_object TEXT NOT NULL DEFAULT '',
    create_date TEXT NOT NULL,
    modify_date TEXT NOT NULL,
    UNIQUE (schema_id, name));
CREATE TABLE "$dbu_executions" (
    id INTEGER PRIMARY KEY,
    object_id INTEGER NOT NULL,
    call_text TEXT NOT NULL,
    executed_at TEXT NOT NULL);
)sql";

constexpr FixedPrincipal kFixedPrincipals[] = {
    {0, dbprincipal::Public, 'R'},
    {1, dbprincipal::Dbo, 'S'},
    {2, dbprincipal::Guest, 'S'},
    {3, dbprincipal::InformationSchema, 'S'},
    {4, dbprincipal::Sys, 'S'},
    {16384, dbprincipal::DbOwner, 'R'},
    {16385, dbprincipal::DbAccessadmin, 'R'},
    {16386, dbprincipal::DbSecurityadmin, 'R'},
    {16387, dbprincipal::DbDdladmin, 'R'},
    {16389, dbprincipal::DbBackupoperator, 'R'},
    {16390, dbprincipal::DbDatareader, 'R'},
    {16391, dbprincipal::DbDatawriter, 'R'},
    {16392, dbprincipal::DbDenydatareader, 'R'},
    {16393, dbprincipal::DbDenydatawriter, 'R'},
};

const fs::path& CheckedFile(const fs::path& file, const ServerAccess& access) {
    access.CheckSqliteFile(file);
    return file;
}

bool IsValidCompatibilityLevel(int level) {
    return level >= 100 && level <= 160 && level % 10 == 0;
}

bool IsEarlierFormat(const std::string& format) {
    return format == kFormatBeforeCollation || format == kFormatBeforeUnicodeCase || format == kFormatBeforeSealing;
}

std::string InfoValue(const SqliteFile& sqlite, const char* key) {
    SqliteStatement query(sqlite, R"(SELECT value FROM "$dbu_info" WHERE key = ?)");
    query.bind(1, key);
    return query.step() ? query.text(0) : std::string();
}

// A connection setting changed for a while, set back however the while ends.
class DbConfig {
public:
    DbConfig(sqlite3* db, int option, int value) : m_db(db), m_option(option) {
        sqlite3_db_config(db, option, -1, &m_previous);
        sqlite3_db_config(db, option, value, nullptr);
    }
    ~DbConfig() { sqlite3_db_config(m_db, m_option, m_previous, nullptr); }
    DbConfig(const DbConfig&) = delete;
    DbConfig& operator=(const DbConfig&) = delete;

private:
    sqlite3* m_db;
    int m_option;
    int m_previous = 0;
};

// PRAGMA secure_delete on for a while, then as it was (SQLite's build decides the default).
class SecureDelete {
public:
    explicit SecureDelete(SqliteFile& sqlite) : m_sqlite(sqlite) {
        SqliteStatement query(sqlite, "PRAGMA secure_delete");
        if (query.step()) m_previous = query.number(0);
        sqlite.exec("PRAGMA secure_delete = ON");
    }
    ~SecureDelete() {
        RunSqliteScriptQuietly(m_sqlite.handle(), "PRAGMA secure_delete = " + std::to_string(m_previous));
    }
    SecureDelete(const SecureDelete&) = delete;
    SecureDelete& operator=(const SecureDelete&) = delete;

private:
    SqliteFile& m_sqlite;
    std::int64_t m_previous = 0;
};

std::string Quoted(const std::string& name) {
    std::string quoted = "\"";
    for (const char ch : name) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return quoted + "\"";
}

// Every index that sorts under the collation, built anew one by one: a key that the new order
// makes a duplicate is named by the index that refuses it, as " (T.a, T.b)".
void Reindex(const SqliteFile& sqlite) {
    std::vector<std::pair<std::string, std::string>> indexes;  // each index and its table
    {
        SqliteStatement query(sqlite.handle(),
                              "SELECT DISTINCT i.name, i.tbl_name FROM sqlite_schema AS i, pragma_index_xinfo(i.name) "
                              "AS x WHERE i.type = 'index' AND x.coll = ? COLLATE NOCASE ORDER BY i.name");
        query.bind(1, kCollation);
        while (query.step()) indexes.emplace_back(query.text(0), query.text(1));
    }
    for (const auto& [index, table] : indexes) {
        const int code = SqliteStatement(sqlite.handle(), "REINDEX " + Quoted(index)).runForCode();
        if (code == SQLITE_DONE) continue;
        if ((code & 0xFF) != SQLITE_CONSTRAINT) throw tsql::errors::SqliteFailure(sqlite3_errmsg(sqlite.handle()));
        std::string columns;
        SqliteStatement keys(sqlite.handle(), "SELECT name FROM pragma_index_info(?) ORDER BY seqno");
        keys.bind(1, index);
        while (keys.step())
            if (!keys.isNull(0)) columns += (columns.empty() ? "" : ", ") + table + "." + keys.text(0);
        throw tsql::errors::KeysDifferOnlyInCase(columns.empty() ? std::string() : " (" + columns + ")");
    }
}

}  // namespace

bool DatabaseFile::IsCurrentFormat(const std::string& format) {
    return format == kDatabaseFormat;
}
bool DatabaseFile::IsConvertibleFormat(const std::string& format) {
    return IsEarlierFormat(format);
}

fs::path DatabaseFile::LockFileFor(const fs::path& file) {
    return fs::path(file.string() + ".lock");
}

void DatabaseFile::Initialise(const fs::path& file, std::string_view name, int compatibilityLevel,
                              const std::string& ownerSid, const ServerAccess& access) {
    // Made with the server's mode first: SQLite opens it, and gives its journals the same mode.
    access.CreateFile(file);
    try {
        SqliteFile sqlite(file, SqliteFile::Mode::OpenExisting);
        {
            SqliteTransaction transaction(sqlite);
            sqlite.exec(kDatabaseSchema);
            auto info = [&](std::string_view key, std::string_view value) {
                SqliteStatement(sqlite, R"(INSERT INTO "$dbu_info" (key, value) VALUES (?, ?))")
                    .bind(1, key)
                    .bind(2, value)
                    .run();
            };
            info("format", kDatabaseFormat);
            info("name", name);
            info("compatibility_level", std::to_string(compatibilityLevel));
            for (const auto& fixed : kFixedPrincipals) {
                const bool role = fixed.type == 'R';
                SqliteStatement insert(
                    sqlite,
                    std::string(R"(INSERT INTO "$dbu_principals" (principal_id, name, type, sid, )"
                                R"(default_schema, owning_principal_id, is_fixed_role, create_date, modify_date) )"
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ") +
                        kNowSql + ", " + kNowSql + ")");
                insert.bind(1, fixed.id).bind(2, std::string_view(fixed.name)).bind(3, std::string(1, fixed.type));
                if (fixed.id == 1)
                    insert.bind(4, ownerSid);
                else
                    insert.bindNull(4);
                insert.bind(5, std::string_view(role ? "" : "dbo"));
                if (role)
                    insert.bind(6, std::int64_t{1});
                else
                    insert.bindNull(6);
                insert.bind(7, std::int64_t{role && fixed.id != 0});
                insert.run();
                // Every fixed principal but public has a schema of its name and id.
                if (fixed.id != 0)
                    SqliteStatement(sqlite,
                                    R"(INSERT INTO "$dbu_schemas" (schema_id, name, principal_id) VALUES (?, ?, ?))")
                        .bind(1, fixed.id)
                        .bind(2, std::string_view(fixed.name))
                        .bind(3, fixed.id)
                        .run();
            }
            transaction.commit();
        }
    } catch (...) {
        std::error_code ec;
        fs::remove(file, ec);
        throw;
    }
}

DatabaseFile::DatabaseFile(const fs::path& file, std::string name, const ServerAccess& access, ModuleKeyStore& keys)
    : m_lock(LockFileFor(file), name, access),
      m_name(std::move(name)),
      m_sqlite(CheckedFile(file, access), SqliteFile::Mode::OpenExisting),
      m_principals(m_sqlite),
      m_schemas(m_sqlite),
      m_permissions(m_sqlite),
      m_objects(m_sqlite, keys) {
    std::string format;
    try {
        format = InfoValue(m_sqlite, "format");
    } catch (const engine::EngineError& error) {
        throw tsql::errors::DatabaseFileCorrupt(m_name, error.what());
    }
    if (IsEarlierFormat(format))
        ConvertFrom(format);
    else if (format != kDatabaseFormat)
        throw tsql::errors::NotADatabaseOfThisServer(m_name);
    if (!InfoValue(m_sqlite, kScrubKey).empty()) ScrubFreeSpace();
}

void DatabaseFile::ConvertFrom(const std::string& seen) {
    // One transaction, so a file is either converted whole or left as it was. What the
    // conversion replaces is overwritten with zeros, not only unlinked from the tree.
    sqlite3* db = m_sqlite.handle();
    const DbConfig defensive(db, SQLITE_DBCONFIG_DEFENSIVE, 0);
    const SecureDelete zeroed(m_sqlite);
    {
        SqliteTransaction transaction(m_sqlite);
        // another connection may have converted it while this one waited for the write lock
        const std::string format = InfoValue(m_sqlite, "format");
        if (format == seen) {
            if (format == kFormatBeforeCollation || format == kFormatBeforeUnicodeCase)
                ConvertToCollation(format == kFormatBeforeCollation);
            SealEncryptedModules();
            SqliteStatement(m_sqlite, R"(UPDATE "$dbu_info" SET value = ? WHERE key = 'format')")
                .bind(1, kDatabaseFormat)
                .run();
            SqliteStatement(m_sqlite, R"(INSERT OR REPLACE INTO "$dbu_info" (key, value) VALUES (?, '1'))")
                .bind(1, kScrubKey)
                .run();
        } else if (format != kDatabaseFormat) {
            throw tsql::errors::NotADatabaseOfThisServer(m_name);
        }
        transaction.commit();
    }
}

void DatabaseFile::ConvertToCollation(bool fromNocase) {
    // The user tables' definitions name the new collation, then their indexes are rebuilt
    // under it, inside ConvertFrom's transaction.
    sqlite3* db = m_sqlite.handle();
    try {
        int version = 0;
        {
            SqliteStatement query(m_sqlite, "PRAGMA schema_version");
            if (query.step()) version = static_cast<int>(query.number(0));
        }
        if (fromNocase) {
            m_sqlite.exec("PRAGMA writable_schema = ON");
            SqliteStatement(
                m_sqlite,
                "UPDATE sqlite_schema SET sql = replace(sql, 'COLLATE NOCASE', ?) "
                "WHERE type = 'table' AND substr(name, 1, 5) <> '$dbu_' AND substr(name, 1, 7) <> 'sqlite_'")
                .bind(1, "COLLATE " + std::string(kCollation))
                .run();
            m_sqlite.exec("PRAGMA schema_version = " + std::to_string(version + 1));
            m_sqlite.exec("PRAGMA writable_schema = OFF");
        }
        Reindex(m_sqlite);
    } catch (const engine::EngineError& error) {
        RunSqliteScriptQuietly(db, "PRAGMA writable_schema = OFF");
        throw tsql::errors::CollationUpgradeFailed(m_name, error.what());
    }
}

void DatabaseFile::SealEncryptedModules() {
    try {
        m_objects.SealClearDefinitions();
    } catch (const engine::EngineError& error) {
        throw engine::EngineError("The file of database '" + m_name +
                                      "' could not be converted to keep the text of its encrypted modules encrypted (" +
                                      error.what() + ").",
                                  error.sqlState(), error.nativeError());
    }
}

void DatabaseFile::ScrubFreeSpace() {
    // VACUUM writes the file anew from its live rows, so the free space goes with what lay
    // in it. It needs the file alone: while others use it, a later open tries again.
    sqlite3* db = m_sqlite.handle();
    sqlite3_busy_timeout(db, 0);
    const bool done = RunSqliteScriptQuietly(db, "VACUUM");
    sqlite3_busy_timeout(db, SqliteFile::kBusyTimeoutMs);
    if (!done) return;
    try {
        SqliteStatement(m_sqlite, R"(DELETE FROM "$dbu_info" WHERE key = ?)").bind(1, kScrubKey).run();
    } catch (const engine::EngineError&) {
        // the next open scrubs once more
    }
}

DatabaseFile::~DatabaseFile() = default;

int DatabaseFile::CompatibilityLevel() const {
    SqliteStatement query(m_sqlite, R"(SELECT value FROM "$dbu_info" WHERE key = 'compatibility_level')");
    if (!query.step()) return 160;
    return static_cast<int>(query.number(0));
}

void DatabaseFile::SetCompatibilityLevel(int level) {
    if (!IsValidCompatibilityLevel(level)) throw tsql::errors::InvalidCompatibilityLevel();
    SqliteTransaction transaction(m_sqlite);
    SqliteStatement(m_sqlite, R"(INSERT OR REPLACE INTO "$dbu_info" (key, value) VALUES ('compatibility_level', ?))")
        .bind(1, std::to_string(level))
        .run();
    transaction.commit();
}

}  // namespace sqlstore::local::server
