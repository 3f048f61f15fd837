#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlstore::local::server {

// Prepared statements of one SQLite connection, kept by their text so that a statement
// run again skips SQLite's parser. A statement handed out is in use until released;
// the same text asked for meanwhile gets a fresh statement of its own, finalized on
// release. A released statement is reset at once, so it never holds a lock or a read
// transaction while it waits in the cache.
class StatementCache {
public:
    explicit StatementCache(sqlite3* db);
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // SQLite's result code; on failure *statement is null and the error is left on the connection.
    int Acquire(std::string_view sql, sqlite3_stmt** statement);
    // Resets the statement and clears its values; a statement not kept is finalized.
    void Release(sqlite3_stmt* statement) noexcept;

private:
    struct Entry {
        sqlite3_stmt* statement = nullptr;
        bool inUse = false;
        std::uint64_t lastUse = 0;
    };
    void EvictOne();
    // Looks a text up without a copy of it.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };

    sqlite3* m_db;
    std::unordered_map<std::string, Entry, TextHash, std::equal_to<>> m_entries;
    std::unordered_map<sqlite3_stmt*, Entry*> m_keys;  // kept statements, by handle
    std::uint64_t m_clock = 0;
};

}  // namespace sqlstore::local::server
