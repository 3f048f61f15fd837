/*
 * Numbers the states of a database's catalogue, so that a cache can tell by comparing generations
 * whether it is stale. The cheap change counter is asked first, and data_version only when the
 * counter has moved.
 */
#include "libs/sqlstore/local/tsql/exec/CatalogueWatch.h"

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/DatabaseFile.h"
#include "libs/sqlstore/local/tsql/catalog/Query.h"

namespace sqlstore::local::tsql {

namespace {

std::optional<std::int64_t> DataVersion(server::DatabaseFile& database) {
    try {
        Query query(database.Sqlite(), "PRAGMA data_version");
        if (query.Step()) return query.Column(0).integer;
    } catch (const engine::EngineError&) {
        // unknown: nothing kept is trusted
    }
    return std::nullopt;
}

}  // namespace

std::uint64_t CatalogueWatch::Generation(server::DatabaseFile& database) {
    const auto counter = database.Sqlite().changeCounter();
    if (Unchanged(database, counter)) return m_generation;
    ++m_generation;
    m_started = true;
    m_database = &database;
    m_name = database.Name();
    m_counter = counter;
    m_dataVersion = DataVersion(database);
    return m_generation;
}

bool CatalogueWatch::Unchanged(server::DatabaseFile& database, std::optional<std::uint32_t> counter) {
    // A counter or version that could not be read proves nothing, so the generation then moves on
    // at each call.
    if (!m_started || m_database != &database || m_name != database.Name() || !counter || !m_dataVersion) return false;
    if (counter == m_counter) return true;
    // a commit since: this connection's own keeps data_version as it was
    const auto version = DataVersion(database);
    if (!version || version != m_dataVersion) return false;
    m_counter = counter;
    return true;
}

}  // namespace sqlstore::local::tsql
