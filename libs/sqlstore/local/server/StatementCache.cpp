#include "libs/sqlstore/local/server/StatementCache.h"

#include <sqlite3.h>

#include <climits>

namespace sqlstore::local::server {
namespace {

// Enough for every fixed text a connection runs over and over; long texts (scripts,
// statements with large literals) are prepared each time rather than kept.
constexpr std::size_t kCapacity = 128;
constexpr std::size_t kLongestKept = 4096;

}  // namespace

StatementCache::StatementCache(sqlite3* db) : m_db(db) {}

StatementCache::~StatementCache() {
    for (auto& [sql, entry] : m_entries) sqlite3_finalize(entry.statement);
}

int StatementCache::Acquire(std::string_view sql, sqlite3_stmt** statement) {
    *statement = nullptr;
    if (sql.size() > INT_MAX) return SQLITE_TOOBIG;
    bool keep = sql.size() <= kLongestKept;
    if (keep) {
        const auto it = m_entries.find(sql);
        if (it != m_entries.end() && !it->second.inUse) {
            it->second.inUse = true;
            it->second.lastUse = ++m_clock;
            *statement = it->second.statement;
            return SQLITE_OK;
        }
        keep = it == m_entries.end();
    }
    const int rc = sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
        return rc;
    }
    // An empty text prepares no statement: nothing to keep.
    if (keep && *statement) {
        if (m_entries.size() >= kCapacity) EvictOne();
        if (m_entries.size() < kCapacity) {
            const auto entry = m_entries.emplace(std::string(sql), Entry{*statement, true, ++m_clock}).first;
            m_keys.emplace(*statement, &entry->second);
        }
    }
    return SQLITE_OK;
}

void StatementCache::Release(sqlite3_stmt* statement) noexcept {
    if (!statement) return;
    const auto key = m_keys.find(statement);
    if (key == m_keys.end()) {
        sqlite3_finalize(statement);
        return;
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    key->second->inUse = false;
}

void StatementCache::EvictOne() {
    auto oldest = m_entries.end();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (!it->second.inUse && (oldest == m_entries.end() || it->second.lastUse < oldest->second.lastUse))
            oldest = it;
    if (oldest == m_entries.end()) return;
    m_keys.erase(oldest->second.statement);
    sqlite3_finalize(oldest->second.statement);
    m_entries.erase(oldest);
}

}  // namespace sqlstore::local::server
