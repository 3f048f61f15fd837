#include "tests/plan/DataSourceFixture.h"

namespace {

// Values that hold placeholders, to show the order of replacement.
const auto* const kConfiguration = ::testing::AddGlobalTestEnvironment(new DataSourceFixture(
    DataSourceXml("name=\"adm\" password=\"admpw\"", "name=\"app$OrvaneAdmin$\" password=\"pw$APPUSER$\"",
                  "name=\"dm$APPUSER$\" password=\"dmpw\"", "name=\"sa\"")));

}  // namespace
