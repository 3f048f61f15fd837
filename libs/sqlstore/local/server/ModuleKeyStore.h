#pragma once

#include "libs/sqlstore/local/server/ModuleKey.h"

namespace sqlstore::local::server {

class SqliteFile;

// The server's module key, kept in its catalog (never in a database file): made with the
// server, or at its first use on a server made by an earlier build. Each use reads it anew,
// so it is in memory only while it works.
class ModuleKeyStore {
public:
    explicit ModuleKeyStore(SqliteFile& catalog) : m_catalog(catalog) {}

    // The key; made and stored when the catalog has none. engine::EngineError for a
    // catalog whose key is damaged.
    ModuleKey Get();

private:
    SqliteFile& m_catalog;
};

}  // namespace sqlstore::local::server
