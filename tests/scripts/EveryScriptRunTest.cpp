// The whole upgrade list of embedded scripts, as the program builds it, runs on a product
// database and runs again with no error: on the local engine, and on SQL Server when
// DBUPGRADER_TEST_MSSQL names one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/plan/DataSourceFixture.h"
#include "tests/support/ProductDatabase.h"
#include "tests/support/ScriptConfiguration.h"

namespace {

using dbutest::ProductEngine;

const auto* const kConfiguration =
    ::testing::AddGlobalTestEnvironment(new DataSourceFixture(dbutest::TestDataSourceXml()));

class EveryScriptRun : public ::testing::TestWithParam<ProductEngine> {};

TEST_P(EveryScriptRun, RunsAndRunsAgainWithNoError) {
    dbutest::ProductDatabase db(GetParam());
    const dbutest::ScriptLogins& logins = dbutest::TestLogins();
    // The security procedure makes this login the database's owner; the scripts make the other two.
    db.CreateLogin(logins.sqlAdmin, logins.sqlAdminPassword);
    db.DropLoginAtEnd(logins.standard);
    db.DropLoginAtEnd(logins.dataMining);
    // One build above the database's, so that the embedded scripts follow it.
    const std::vector<std::string> list = db.UpgradeList(DBU_UPGRADE_MANIFEST, 2300);
    ASSERT_GT(list.size(), 1u);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        db.Run(list, "the upgrade list");
    }
    // The security call at its end ran the procedure the list made.
    EXPECT_EQ(db.Field("SELECT COUNT(*) FROM sys.database_principals WHERE name IN (N'" + logins.standard + "', N'" +
                       logins.dataMining + "')"),
              "2");
    EXPECT_EQ(
        db.Field("SELECT COUNT(*) FROM sys.procedures WHERE name IN (N'BulkLoadClientData', N'VQA_GetClientData', "
                 "N'QRM_GetTaxLiability', N'GetZentoTrackersForQRM', N'Security', N'CleanConnections')"),
        "6");
}

INSTANTIATE_TEST_SUITE_P(Engines, EveryScriptRun, ::testing::ValuesIn(dbutest::ProductEngines()),
                         [](const auto& info) { return dbutest::EngineName(info.param); });

// The script tests (this one, the data-mining and practice-management read-backs and the
// bulk-load calls) run on SQL Server only when one is named: said here, once.
TEST(SqlServer, RunsTheScriptTestsWhenOneIsNamed) {
    const std::string reason = dbutest::SqlServerUnavailable();
    if (!reason.empty()) GTEST_SKIP() << reason;
}

}  // namespace
