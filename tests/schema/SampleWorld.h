#pragma once

#include <string>

#include "tests/support/ProductDatabase.h"
#include "tools/schemagen/SchemaModel.h"

// The schema description and a sample of rows in every table it describes.
namespace schematest {

using dbutest::ProductDatabase;
using dbutest::ReadFile;
using dbutest::SourcePath;

// The committed description, read once.
const dbu::schemagen::Schema& DescribedSchema();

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

void SeedSample(ProductDatabase& db, const dbu::schemagen::Schema& schema);

}  // namespace schematest
