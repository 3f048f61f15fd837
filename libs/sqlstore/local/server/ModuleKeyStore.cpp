#include "libs/sqlstore/local/server/ModuleKeyStore.h"

#include <sodium.h>

#include <optional>
#include <string>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/SqliteFile.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::server {
namespace {

constexpr const char* kKeyName = "module_key";

// The stored form read into a string of our own, wiped however the read ends.
struct WipedText {
    std::string text;
    ~WipedText() { sodium_memzero(text.data(), text.size()); }
};

std::optional<ModuleKey> Read(const SqliteFile& catalog) {
    SqliteStatement query(catalog, "SELECT value FROM catalog_info WHERE key = ?");
    query.bind(1, kKeyName);
    if (!query.step()) return std::nullopt;
    WipedText stored{query.text(0)};
    auto key = ModuleKey::FromStored(stored.text);
    if (!key) throw tsql::errors::ModuleKeyDamaged(catalog.path().string());
    return key;
}

}  // namespace

ModuleKey ModuleKeyStore::Get() {
    if (auto key = Read(m_catalog)) return std::move(*key);
    // Another process may make it meanwhile: the write lock decides whose is kept.
    SqliteTransaction transaction(m_catalog);
    if (auto key = Read(m_catalog)) return std::move(*key);
    ModuleKey key = ModuleKey::Generate();
    {
        WipedText stored{key.ToStored()};
        SqliteStatement(m_catalog, "INSERT INTO catalog_info (key, value) VALUES (?, ?)")
            .bind(1, kKeyName)
            .bind(2, stored.text)
            .run();
    }
    transaction.commit();
    return key;
}

}  // namespace sqlstore::local::server
