#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sqlstore::local::server {
class DatabaseFile;
}

namespace sqlstore::local::tsql {

// Tells a session's caches of one database's catalogue (its modules, their schemas' owners)
// whether they may still be used. They may not after Forget (a statement of this session that
// may have changed the catalogue, a move to another database) nor once another connection has
// committed: the file's change counter moves with every commit, and SQLite's data_version,
// read only then, with other connections' commits alone, so that this session's own data
// changes keep the caches.
class CatalogueWatch {
public:
    // The generation of what may be kept of database now: it moves on whenever what was kept
    // before may be stale. A cache filled under one generation is good while it stays.
    std::uint64_t Generation(server::DatabaseFile& database);
    // The next Generation() moves on.
    void Forget() { m_started = false; }

private:
    bool Unchanged(server::DatabaseFile& database, std::optional<std::uint32_t> counter);

    std::uint64_t m_generation = 0;
    bool m_started = false;
    const server::DatabaseFile* m_database = nullptr;
    std::string m_name;
    std::optional<std::uint32_t> m_counter;
    std::optional<std::int64_t> m_dataVersion;
};

}  // namespace sqlstore::local::tsql
