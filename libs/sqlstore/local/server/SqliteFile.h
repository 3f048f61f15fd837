#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "libs/sqlstore/local/server/StatementCache.h"

struct sqlite3;
struct sqlite3_file;
struct sqlite3_stmt;

namespace sqlstore::local::server {

// One open SQLite file. Every failure throws engine::EngineError with SQLite's message
// prefixed by what we were doing.
class SqliteFile {
public:
    enum class Mode { OpenExisting, CreateNew };
    // How long a statement waits for another connection's write lock.
    static constexpr int kBusyTimeoutMs = 10000;

    // OpenExisting never creates the file; CreateNew refuses one that exists.
    SqliteFile(const std::filesystem::path& path, Mode mode);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    sqlite3* handle() const { return m_db; }
    const std::filesystem::path& path() const { return m_path; }

    // Runs statements without parameters or results (DDL, PRAGMA).
    void exec(std::string_view sql);
    bool inTransaction() const;
    // The file's change counter (SQLite bumps it at every commit of any connection), read
    // without a lock: an unchanged value means nothing was committed since it was read last.
    // nullopt when it cannot be read.
    std::optional<std::uint32_t> changeCounter() const { return headerNumber(24); }
    // The change counter and the schema cookie (it changes with every change of the schema),
    // read the same way in one read.
    struct Counters {
        std::uint32_t changeCounter = 0;
        std::uint32_t schemaCookie = 0;
    };
    std::optional<Counters> counters() const;
    // The connection's prepared statements, kept for the next run of the same text.
    StatementCache& statements() const { return *m_statements; }

private:
    std::optional<std::uint32_t> headerNumber(int offset) const;
    // The header's bytes from offset on, read without a lock.
    bool readHeader(int offset, unsigned char* bytes, int size) const;

    sqlite3* m_db = nullptr;
    sqlite3_file* m_file = nullptr;  // the main file, as SQLite opened it: it lives as long as m_db
    std::filesystem::path m_path;
    std::unique_ptr<StatementCache> m_statements;
};

// Tests only: told of every SQLite connection a SqliteFile opens from now on, before its
// first statement, and again before it closes (a test plays a full disk by capping a file's
// size with PRAGMA max_page_count on the engine's own connections). Empty members: none.
struct SqliteTestHooks {
    std::function<void(sqlite3*, const std::filesystem::path&)> opened;
    std::function<void(sqlite3*)> closing;
};
void SetSqliteHooksForTests(SqliteTestHooks hooks);

// How a failed statement is told: it throws. failed is the statement, not yet reset (null when
// it did not prepare); sql its text. The T-SQL side gives one that speaks T-SQL; without one a
// failure throws the server layer's error, which quotes SQLite.
using SqliteFailure = void (*)(sqlite3* db, sqlite3_stmt* failed, std::string_view sql);

// A prepared statement with positional parameters (1-based bind, 0-based columns): every
// statement the engine runs on SQLite goes through one, so that each failure is reported.
class SqliteStatement {
public:
    // Kept in the file's statement cache for the next run of the same text.
    SqliteStatement(const SqliteFile& file, std::string_view sql, SqliteFailure failure = nullptr);
    // Prepared for this run alone, on any connection.
    SqliteStatement(sqlite3* db, std::string_view sql, SqliteFailure failure = nullptr);
    // The first statement of a script; the script is left at the text after it.
    SqliteStatement(sqlite3* db, std::string_view* script, SqliteFailure failure = nullptr);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bind(int index, std::string_view text);
    SqliteStatement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    SqliteStatement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    SqliteStatement& bind(int index, std::int64_t number);
    SqliteStatement& bind(int index, const std::optional<std::string>& text);
    SqliteStatement& bindNull(int index);

    // Steps once: true while a row is available.
    bool step();
    // Steps to completion; for statements without rows.
    void run();
    // Steps to completion and gives SQLite's result code (SQLITE_DONE, or the failure's
    // extended code) for a caller that tells the failures apart itself.
    int runForCode() noexcept;

    bool isNull(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::int64_t number(int column) const;
    // Null for a text of blanks and comments only, which holds no statement.
    sqlite3_stmt* handle() const { return m_stmt; }

private:
    [[noreturn]] void fail(const char* what) const;

    sqlite3* m_db;
    StatementCache* m_cache = nullptr;  // null: finalized when done
    sqlite3_stmt* m_stmt = nullptr;
    SqliteFailure m_failure;
    const SqliteFile* m_file = nullptr;  // names the file in the server layer's errors
    bool m_ofScript = false;             // every failure of a script's statement is the file's
};

// Runs the statements of a script one after another, each as a SqliteStatement.
void RunSqliteScript(sqlite3* db, std::string_view script, SqliteFailure failure = nullptr);
// The same where nothing may throw (a setting put back as a scope ends): false when it failed.
bool RunSqliteScriptQuietly(sqlite3* db, std::string_view script) noexcept;

// BEGIN IMMEDIATE ... COMMIT; rolls back when destroyed uncommitted. Inside a transaction
// the caller already holds, a savepoint of its own.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteFile& file);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void commit();

private:
    SqliteFile& m_file;
    bool m_nested = false;
    bool m_done = false;
};

}  // namespace sqlstore::local::server
