#pragma once

#include <memory>
#include <string>

#include "interfaces/sqlstore/sqlstore.h"
#include "libs/sqlstore/engine/Engine.h"
#include "tests/local/LocalServerFixture.h"
#include "tools/schemagen/SchemaModel.h"

// A product database on a fresh local server, made by resources/schema/Product.sql.
namespace schematest {

std::string SourcePath(const std::string& relative);
std::string ReadFile(const std::string& path);

// The committed description, read once.
const dbu::schemagen::Schema& DescribedSchema();

class ProductDatabase {
public:
    ProductDatabase();

    // Runs a script as the upgrader does: split at each GO, each batch trimmed, empty ones passed over.
    void RunScript(const std::string& path);
    DB::Database& Database() { return *m_database; }
    // A connection that hands back every result set of a batch.
    std::unique_ptr<sqlstore::engine::Connection> Connect() const { return m_server.Connect(); }
    sqlstore::engine::BatchResult Execute(const std::string& batch) const { return Connect()->execute(batch); }

private:
    LocalServerFixture m_server;
    std::unique_ptr<DB::Database> m_database;
};

// The sample: two worlds of rows, each with a row in every table; world A uses the
// numbers 1001 to 1011 and the text a, world B 5001 to 5011 and b, so a row of the wrong
// world shows in any of its fields. Years 2023 and 2024 (ids ending in 1 and 11); each
// world also has a second client and partnership (x002) that the role links name.
struct SampleWorld {
    int base;
    const char* tag;
};
inline constexpr SampleWorld kWorldA{1000, "a"};
inline constexpr SampleWorld kWorldB{5000, "b"};
inline constexpr int kFirstYear = 2023;
// The id of a usage-audit row of an earlier day, which no set may return.
inline constexpr const char* kOldUsageAuditId = "1";

void SeedSample(ProductDatabase& database, const dbu::schemagen::Schema& schema);

}  // namespace schematest
