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

// A prepared statement with positional parameters (1-based bind, 0-based columns).
class SqliteStatement {
public:
    SqliteStatement(const SqliteFile& file, std::string_view sql);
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

    bool isNull(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::int64_t number(int column) const;

private:
    sqlite3* m_db;
    StatementCache& m_cache;
    sqlite3_stmt* m_stmt = nullptr;
};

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
