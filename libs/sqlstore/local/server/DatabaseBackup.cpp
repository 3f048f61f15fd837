#include "libs/sqlstore/local/server/DatabaseBackup.h"

#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/Collation.h"
#include "libs/sqlstore/local/server/DatabaseFile.h"
#include "libs/sqlstore/local/server/ExclusiveLock.h"
#include "libs/sqlstore/local/server/ModuleKey.h"
#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/server/ServerFolder.h"
#include "libs/sqlstore/local/server/Sessions.h"
#include "libs/sqlstore/local/server/SqliteFile.h"

namespace sqlstore::local::server {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void Fail(const std::string& message) {
    throw engine::EngineError(message);
}

// A read-only connection of our own: the backup interface wants a bare handle.
class ReadOnlyConnection {
public:
    explicit ReadOnlyConnection(const fs::path& file) {
        const int rc = sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close_v2(m_db);
            Fail("Cannot open " + file.string() + ": " + why);
        }
        sqlite3_busy_timeout(m_db, SqliteFile::kBusyTimeoutMs);
        // Indexes on character columns are ordered by it: a check of the file compares with it.
        try {
            RegisterCollation(m_db);
        } catch (...) {
            sqlite3_close_v2(m_db);
            throw;
        }
    }
    ~ReadOnlyConnection() { sqlite3_close_v2(m_db); }
    ReadOnlyConnection(const ReadOnlyConnection&) = delete;
    ReadOnlyConnection& operator=(const ReadOnlyConnection&) = delete;
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// The format mark of a database file; nullopt for a file that is not one of ours (or damaged).
std::optional<std::string> FormatOf(sqlite3* db, bool check) {
    if (check) {
        sqlite3_stmt* quick = nullptr;
        bool ok = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &quick, nullptr) == SQLITE_OK &&
                  sqlite3_step(quick) == SQLITE_ROW &&
                  std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(quick, 0)), "ok") == 0;
        sqlite3_finalize(quick);
        if (!ok) return std::nullopt;
    }
    sqlite3_stmt* query = nullptr;
    std::optional<std::string> format;
    if (sqlite3_prepare_v2(db, R"(SELECT value FROM "$dbu_info" WHERE key = 'format')", -1, &query, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW)
        format = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
    sqlite3_finalize(query);
    return format;
}

// Copies every page in one step, so the copy is one snapshot; a writer's brief lock is waited out.
void CopyPages(sqlite3* source, sqlite3* destination, const std::string& what) {
    sqlite3_backup* backup = sqlite3_backup_init(destination, "main", source, "main");
    if (!backup) Fail(what + ": " + sqlite3_errmsg(destination));
    int rc = SQLITE_OK;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SqliteFile::kBusyTimeoutMs);
    do {
        rc = sqlite3_backup_step(backup, -1);
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        else if (rc != SQLITE_DONE)
            break;
    } while (rc != SQLITE_DONE);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) Fail(what + ": " + sqlite3_errstr(rc));
}

void SyncPath(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void RemoveWithJournals(const fs::path& file) {
    std::error_code ec;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(fs::path(file.string() + suffix), ec);
}

// The place a backup goes: no link, no folder, nothing inside the server's folder.
fs::path CheckedTarget(const ServerFolder& server, const fs::path& targetIn) {
    std::error_code ec;
    const fs::path target = fs::absolute(targetIn, ec);
    if (ec || target.filename().empty()) Fail("'" + targetIn.string() + "' cannot be a backup file.");
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            Fail("'" + target.string() + "' is a symbolic link; a backup is not written through one.");
        if (!S_ISREG(st.st_mode)) Fail("'" + target.string() + "' is not a regular file.");
    }
    const fs::path parent = fs::weakly_canonical(target.parent_path(), ec);
    const fs::path folder = fs::weakly_canonical(server.Folder(), ec);
    for (fs::path at = parent; !at.empty(); at = at.parent_path()) {
        if (at == folder) Fail("A backup must not be written inside the server's folder " + folder.string() + ".");
        if (at == at.parent_path()) break;
    }
    return parent / target.filename();
}

// A new private file beside target, for the copy to be renamed over it.
fs::path CreatePrivateSibling(const fs::path& target) {
    fs::path temp = target.parent_path() / ("." + target.filename().string() + ".part." + std::to_string(::getpid()));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) Fail("Cannot create " + temp.string() + ": " + std::strerror(errno));
    ::fchmod(fd, 0600);  // whatever the umask
    ::close(fd);
    return temp;
}

void RenameOver(const fs::path& from, const fs::path& to) {
    SyncPath(from, O_RDONLY);
    if (::rename(from.c_str(), to.c_str()) != 0) Fail("Cannot write " + to.string() + ": " + std::strerror(errno));
    SyncPath(to.parent_path(), O_RDONLY | O_DIRECTORY);
}

std::string Quoted(std::string_view name) {
    return "'" + std::string(name) + "'";
}

// The database's use lock held alone, or the tool's refusal.
std::unique_ptr<ExclusiveLock> HoldAlone(ServerFolder& server, const std::string& name, const fs::path& file) {
    const std::string inUse = "The database " + Quoted(name) +
                              " is in use (an open connection or a single-user hold); close every connection to it "
                              "and try the restore again.";
    std::unique_ptr<ExclusiveLock> lock;
    try {
        lock = std::make_unique<ExclusiveLock>(DatabaseFile::LockFileFor(file), name, server.Access());
        lock->MakeExclusive();
    } catch (const engine::EngineError&) {
        Fail(inUse);
    }
    const std::int64_t id = server.DatabaseId(name);
    for (const auto& session : SessionRegistration::List(server.Folder()))
        if (session.databaseId == id) Fail(inUse);
    return lock;
}

// Seals every encrypted module of the copy with the server's key, opening it with fromServer's
// when the server's own does not open it.
void RekeyModules(SqliteFile& copy, ServerFolder& server, ServerFolder* fromServer, const fs::path& backup) {
    struct Sealed {
        std::int64_t objectId;
        std::string text;
    };
    std::vector<Sealed> sealed;
    {
        SqliteStatement query(copy, R"(SELECT object_id, definition FROM "$dbu_objects" WHERE is_encrypted <> 0)");
        while (query.step()) sealed.push_back({query.number(0), query.text(1)});
    }
    if (sealed.empty()) return;
    const ModuleKey own = server.ModuleKeys().Get();
    std::optional<ModuleKey> theirs;
    for (const auto& module : sealed) {
        if (own.Open(module.text, module.objectId)) continue;
        if (!fromServer)
            Fail("The backup " + backup.string() +
                 " was taken on another server: its encrypted modules open only with "
                 "that server's key. Give that server's folder with --from-server.");
        if (!theirs) theirs = fromServer->ModuleKeys().Get();
        auto text = theirs->Open(module.text, module.objectId);
        if (!text)
            Fail("The encrypted modules of the backup " + backup.string() + " were not sealed by the server in " +
                 fromServer->Folder().string() + ".");
        SqliteStatement(copy, R"(UPDATE "$dbu_objects" SET definition = ? WHERE object_id = ?)")
            .bind(1, own.Seal(*text, module.objectId))
            .bind(2, module.objectId)
            .run();
        sodium_memzero(text->data(), text->size());
    }
}

// The format of a backup that a restore can take; refused, naming the file, for anything else.
std::string CheckedBackupFormat(const fs::path& backup) {
    const std::string notOurs =
        "'" + backup.string() + "' is not a backup of a database of this engine; nothing was changed.";
    std::error_code ec;
    if (!fs::is_regular_file(backup, ec)) Fail(notOurs);
    std::optional<std::string> format;
    try {
        ReadOnlyConnection source(backup);
        format = FormatOf(source.handle(), true);
    } catch (const engine::EngineError&) {
        Fail(notOurs);
    }
    if (!format || !(DatabaseFile::IsCurrentFormat(*format) || DatabaseFile::IsConvertibleFormat(*format)))
        Fail(notOurs);
    return *format;
}

// The database's file replaced by the backup's pages, its modules sealed with this server's key.
void ReplaceDatabase(ServerFolder& server, std::string_view database, const fs::path& backup, const std::string& format,
                     ServerFolder* fromServer) {
    const fs::path file = server.DatabaseFilePath(database);
    const std::string name = server.CanonicalDatabaseName(database);
    const auto lock = HoldAlone(server, name, file);
    const fs::path temp = file.string() + ".restore." + std::to_string(::getpid());
    RemoveWithJournals(temp);
    server.Access().CreateFile(temp);
    try {
        {
            ReadOnlyConnection source(backup);
            SqliteFile copy(temp, SqliteFile::Mode::OpenExisting);
            CopyPages(source.handle(), copy.handle(), "The backup " + backup.string() + " could not be read");
            copy.exec("PRAGMA journal_mode = DELETE");
            SqliteTransaction transaction(copy);
            // An earlier build's file keeps its texts in clear: the first open seals them.
            if (DatabaseFile::IsCurrentFormat(format)) RekeyModules(copy, server, fromServer, backup);
            SqliteStatement(copy, R"(UPDATE "$dbu_info" SET value = ? WHERE key = 'name')").bind(1, name).run();
            transaction.commit();
        }
        // A journal left beside the old file would be played into the new one.
        std::error_code ec;
        for (const char* suffix : {"-journal", "-wal", "-shm"}) fs::remove(fs::path(file.string() + suffix), ec);
        RenameOver(temp, file);
    } catch (...) {
        RemoveWithJournals(temp);
        throw;
    }
}

// A database made for a restore that failed goes again, so that the restore changes nothing.
void DropCreated(ServerFolder& server, std::string_view database) noexcept {
    try {
        server.DropDatabase(database);
    } catch (...) {
        // The restore's own error is the one to report.
    }
}

}  // namespace

void BackupDatabase(ServerFolder& server, std::string_view database, const fs::path& targetIn) {
    const fs::path file = server.DatabaseFilePath(database);
    const std::string name = server.CanonicalDatabaseName(database);
    const fs::path target = CheckedTarget(server, targetIn);
    {
        ReadOnlyConnection probe(file);
        const auto format = FormatOf(probe.handle(), false);
        // A file of an earlier build may hold module texts in clear: an open converts it first.
        if (format && DatabaseFile::IsConvertibleFormat(*format)) server.OpenDatabase(name);
    }
    const fs::path temp = CreatePrivateSibling(target);
    try {
        {
            ReadOnlyConnection source(file);
            SqliteFile copy(temp, SqliteFile::Mode::OpenExisting);
            CopyPages(source.handle(), copy.handle(), "The database " + Quoted(name) + " could not be copied");
            const auto format = FormatOf(copy.handle(), false);
            if (!format || !DatabaseFile::IsCurrentFormat(*format))
                Fail("The file of database " + Quoted(name) + " is not a database of this build; it was not copied.");
            // A file of its own: no journal kept, free pages (and what deleted rows left in them) dropped.
            copy.exec("PRAGMA journal_mode = DELETE");
            copy.exec("PRAGMA temp_store = MEMORY");
            copy.exec("VACUUM");
        }
        RenameOver(temp, target);
    } catch (...) {
        RemoveWithJournals(temp);
        throw;
    }
}

void RestoreDatabase(ServerFolder& server, std::string_view database, const fs::path& backup,
                     ServerFolder* fromServer) {
    // A new name gets a database of its own first, as RESTORE DATABASE makes one.
    const bool create = !server.DatabaseExists(database);
    if (create) {
        try {
            CheckName(database, "database");
        } catch (const engine::EngineError& error) {
            Fail(std::string("The database name is not valid: ") + error.what() + " Nothing was changed.");
        }
    }
    const std::string format = CheckedBackupFormat(backup);
    if (create) server.CreateDatabase(database);
    try {
        ReplaceDatabase(server, database, backup, format, fromServer);
    } catch (...) {
        if (create) DropCreated(server, database);
        throw;
    }
}

}  // namespace sqlstore::local::server
