// Each security script on a local-engine product database: it runs, runs again, and leaves
// the logins, users, memberships and grants it is for, read back from the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/plan/DataSourceFixture.h"
#include "tests/securityscripts/LocalScriptServer.h"

namespace {

using namespace sectest;

const auto* const kConfiguration =
    ::testing::AddGlobalTestEnvironment(new DataSourceFixture(SecurityDataSourceXml("LocalServer")));

constexpr const char* kDataMiningGrants[] = {"ListDataMiningDatasources", "VQA_GetClientData", "_vqa_AggTotals1",
                                             "_vqa_AggTotals2",           "_vqa_AggTotals3",   "_vqa_AggTotals4",
                                             "_vqa_AggTotals5",           "_vqa_AggTotals6",   "_vqa_AggTotals7",
                                             "_vqa_AggTotals8",           "_vqa_CreateView"};

std::string Exec(const std::string& procedure) {
    return "EXEC [dbo].[" + procedure + "]";
}

using ScriptRun = LocalScriptServer;

TEST_F(ScriptRun, TheRecalculationFlagsAreSetForTheProgramsYearOnly) {
    admin->execute(
        "INSERT INTO Client (strName) VALUES (N'A') "
        "INSERT INTO Assets (lClientid) VALUES (1) "
        "INSERT INTO NewShare (lClientid, nYear, lAssetId) VALUES (1, 2023, 1), (1, 2024, 1), (1, 2025, 1) "
        "INSERT INTO NewInterestUT (lClientid, nYear, lAssetId) VALUES (1, 2024, 1), (1, 2022, 1)");
    for (int run = 0; run < 2; ++run) RunScript(141);
    EXPECT_EQ(Rows("SELECT nYear, bRecalculate FROM NewShare ORDER BY nYear"),
              (Table{{"2023", "0"}, {"2024", "1"}, {"2025", "0"}}));
    EXPECT_EQ(Rows("SELECT nYear, bRecalculate FROM NewInterestUT ORDER BY nYear"),
              (Table{{"2022", "0"}, {"2024", "1"}}));
}

TEST_F(ScriptRun, TheDataMiningLoginGetsAUserThatReadsEveryTable) {
    for (int run = 0; run < 2; ++run) RunScript(153);
    EXPECT_EQ(Rows("SELECT type, default_database_name FROM sys.server_principals WHERE name = N'QuillexDM'"),
              (Table{{"S", "Quillex"}}));
    EXPECT_EQ(Field("SELECT type FROM sys.database_principals WHERE name = N'QuillexDM'"), "S");
    EXPECT_EQ(Field("SELECT IS_ROLEMEMBER(N'db_datareader', N'QuillexDM')"), "1");
    auto dm = Connect(kDataMiningUser, kDataMiningPassword);
    EXPECT_EQ(ErrorOf(*dm, "SELECT COUNT(*) FROM [Version]"), "");
    EXPECT_NE(ErrorOf(*dm, "DELETE FROM [Version]"), "");
}

TEST_F(ScriptRun, AUserThatCannotBeMadeRaisesTheDataMiningError) {
    db.CreateLogin(kDataMiningUser, kDataMiningPassword);
    admin->execute("CREATE USER [Elsewhere] FOR LOGIN [QuillexDM]");
    const std::vector<std::string> batches = Batches(153);
    ASSERT_EQ(batches.size(), 3u);
    try {
        admin->execute(batches[1]);
        ADD_FAILURE() << "the user was made";
    } catch (const EngineError& error) {
        EXPECT_STREQ(error.what(), "Unable to grant access to the 'Quillex' database to the user 'QuillexDM'.");
        EXPECT_EQ(error.nativeError(), 50000);
    }
}

struct CubeCase {
    const char* name;
    bool cubeExists;
};

void PrintTo(const CubeCase& c, std::ostream* os) {
    *os << c.name;
}

class DataMiningGrants : public LocalScriptServer, public ::testing::WithParamInterface<CubeCase> {};

TEST_P(DataMiningGrants, LetTheDataMiningUserRunItsProceduresAndNoOthers) {
    if (GetParam().cubeExists) admin->execute("CREATE PROCEDURE [dbo].[CubeDatasource] AS SELECT N'cube'");
    RunScript(153);
    for (int run = 0; run < 2; ++run) RunScript(154);
    auto dm = Connect(kDataMiningUser, kDataMiningPassword);
    for (const char* procedure : kDataMiningGrants) EXPECT_EQ(ErrorOf(*dm, Exec(procedure)), "") << procedure;
    if (GetParam().cubeExists) {
        EXPECT_EQ(ErrorOf(*dm, Exec("CubeDatasource")), "");
    }
    EXPECT_NE(ErrorOf(*dm, Exec("_vqa_AggTotals_Init")), "");
    EXPECT_NE(ErrorOf(*dm, Exec("GetZentoTrackersForQRM")), "");
}

INSTANTIATE_TEST_SUITE_P(Cube, DataMiningGrants,
                         ::testing::Values(CubeCase{"WithCubeDatasource", true},
                                           CubeCase{"WithoutCubeDatasource", false}),
                         [](const ::testing::TestParamInfo<CubeCase>& info) { return std::string(info.param.name); });

TEST_F(ScriptRun, WithoutAQrmUserLoginThePracticeManagementScriptChangesNothing) {
    const std::string principals = "SELECT name FROM sys.database_principals ORDER BY name";
    const Table before = Rows(principals);
    for (int run = 0; run < 2; ++run) RunScript(156);
    EXPECT_EQ(Rows(principals), before);
    EXPECT_EQ(Field("SELECT COUNT(*) FROM sys.server_principals WHERE name = N'QRMUser'"), "0");
}

TEST_F(ScriptRun, WithAQrmUserLoginThePracticeManagementUserRunsItsProcedure) {
    db.CreateLogin("QRMUser", "Qrm-pw");
    for (int run = 0; run < 2; ++run) RunScript(156);
    EXPECT_EQ(Field("SELECT type FROM sys.database_principals WHERE name = N'QRMUser'"), "S");
    auto qrm = Connect("QRMUser", "Qrm-pw");
    EXPECT_EQ(ErrorOf(*qrm, Exec("GetZentoTrackersForQRM")), "");
    EXPECT_NE(ErrorOf(*qrm, Exec("QRM_GetTaxAware")), "");
}

TEST_F(ScriptRun, TheSecurityProcedureIsMadeAgainAndKeepsItsDefinitionHidden) {
    for (int run = 0; run < 2; ++run) RunScript(142);
    EXPECT_EQ(Field("SELECT type FROM sys.objects WHERE name = N'Security'"), "P ");
    EXPECT_EQ(Field("SELECT definition FROM sys.sql_modules WHERE object_id = OBJECT_ID(N'dbo.Security')"), "NULL");
}

// The compatibility batch alone: the call before it needs the whole security procedure.
struct LevelCase {
    const char* version;
    const char* level;
};

void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << c.version;
}

class CompatibilityLevel : public LocalScriptServer, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(CompatibilityLevel, IsTheServersMajorVersionTimesTen) {
    SetProductVersion(GetParam().version);
    const std::vector<std::string> batches = Batches(136);
    ASSERT_EQ(batches.size(), 4u);
    Run({batches[2]});
    EXPECT_EQ(Field("SELECT compatibility_level FROM sys.databases WHERE name = N'Quillex'"), GetParam().level);
}

INSTANTIATE_TEST_SUITE_P(Versions, CompatibilityLevel,
                         ::testing::Values(LevelCase{"15.0.2000.5", "150"}, LevelCase{"16.0.1000.6", "160"},
                                           LevelCase{"14.0.3456.2", "140"}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                             return "Version" + std::string(info.param.level);
                         });

TEST_F(ScriptRun, ACustomSecurityProcedureIsRunInsteadOfTheDefaultSteps) {
    RunScript(142);
    admin->execute("CREATE PROCEDURE [dbo].[SecurityCustom] AS PRINT N'custom security'");
    EXPECT_EQ(admin->execute("EXEC [dbo].[Security]").messages,
              (std::vector<std::string>{"SecurityCustom found, executing...", "custom security"}));
    EXPECT_EQ(Field("SELECT COUNT(*) FROM sys.server_principals WHERE name IN (N'QuillexUser', N'QuillexDM')"), "0");
    EXPECT_EQ(Field("SELECT COUNT(*) FROM sys.database_principals WHERE name IN (N'QuillexUser', N'QuillexDM')"), "0");
    EXPECT_EQ(Field("SELECT COUNT(*) FROM [USER]"), "0");
    EXPECT_EQ(Field("SELECT OBJECT_ID(N'dbo.CleanConnections')"), "NULL");
}

// The default steps, twice: the second run finds everything made and makes it again.
TEST_F(ScriptRun, TheSecurityProcedureMakesTheLoginsUsersMembershipsAndGrants) {
    // The product administrator's user, with a schema of its own, is made again.
    admin->execute("CREATE USER [QuillexAdmin] FOR LOGIN [QuillexAdmin]");
    admin->execute("CREATE SCHEMA [QuillexAdmin] AUTHORIZATION [QuillexAdmin]");
    admin->execute("INSERT INTO [Connection] (lConnectionId, UserId) VALUES (32000, 'gone')");
    RunScript(142);
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(admin->execute("EXEC [dbo].[Security]").messages,
                  (std::vector<std::string>{"SecurityCustom not found, using default...", "Quillex"}));

    EXPECT_EQ(Rows("SELECT name, default_database_name, default_language_name FROM sys.server_principals "
                   "WHERE name IN (N'QuillexUser', N'QuillexDM') ORDER BY name"),
              (Table{{"QuillexDM", "Quillex", "us_english"}, {"QuillexUser", "Quillex", "British"}}));
    EXPECT_EQ(Field("SELECT SUSER_SNAME(sid) FROM sys.database_principals WHERE name = N'dbo'"), "QuillexSA");
    EXPECT_EQ(Field("SELECT COUNT(*) FROM sys.schemas WHERE name = N'QuillexAdmin'"), "0");
    EXPECT_EQ(Field("SELECT type FROM sys.database_principals WHERE name = N'QuillexAdmin'"), "S");
    EXPECT_EQ(Field("SELECT CAST(IS_SRVROLEMEMBER(N'sysadmin', N'QuillexAdmin') AS varchar(2)) + "
                    "CAST(IS_SRVROLEMEMBER(N'securityadmin', N'QuillexAdmin') AS varchar(2))"),
              "11");
    for (const char* role : {"db_datareader", "db_datawriter", "db_owner"})
        EXPECT_EQ(Field(std::string("SELECT IS_ROLEMEMBER(N'") + role + "', N'QuillexUser')"), "1") << role;
    EXPECT_EQ(Field("SELECT IS_ROLEMEMBER(N'db_datareader', N'QuillexDM')"), "1");
    EXPECT_EQ(Field("SELECT IS_ROLEMEMBER(N'db_owner', N'QuillexDM')"), "0");

    EXPECT_EQ(Rows("SELECT strUserId, bActive, binPassword, binPasswordHash, nPasswordSalt FROM [USER]"),
              (Table{{"AdminZento", "1", "0102030405060708090A0B0C0D", "A1A2A3A4A5A6A7A8A9AAABACAD", "-1234567"}}));
    EXPECT_EQ(Field("SELECT EngineVersionSupported FROM [Version]"), "16");
    EXPECT_EQ(Field("SELECT COUNT(*) FROM [Connection]"), "0");
    EXPECT_EQ(Field("SELECT type FROM sys.objects WHERE name = N'CleanConnections'"), "P ");

    auto user = Connect(kStandardUser, kStandardPassword);
    EXPECT_EQ(ErrorOf(*user, "EXEC [dbo].[CleanConnections]"), "");
    auto dm = Connect(kDataMiningUser, kDataMiningPassword);
    for (const char* procedure : kDataMiningGrants) EXPECT_EQ(ErrorOf(*dm, Exec(procedure)), "") << procedure;
    for (const char* procedure :
         {"_vqa_AggTotals_Init", "QRM_GetPaymentsDue", "QRM_GetTaxAware", "QRM_GetTaxLiability"})
        EXPECT_EQ(ErrorOf(*dm, Exec(procedure)), "") << procedure;
    EXPECT_NE(ErrorOf(*dm, Exec("GetServerVersion")), "");
    EXPECT_NE(ErrorOf(*dm, Exec("GetZentoTrackersForQRM")), "");
}

TEST_F(ScriptRun, TheSecurityProcedureGrantsAreInTheCatalogue) {
    admin->execute("CREATE USER [QuillexAdmin] FOR LOGIN [QuillexAdmin]");
    admin->execute("CREATE FUNCTION [dbo].[Twice] (@n int) RETURNS int AS BEGIN RETURN @n * 2 END");
    admin->execute("CREATE FUNCTION [dbo].[Lines] (@s varchar(10)) RETURNS TABLE AS RETURN (SELECT @s AS line)");
    RunScript(142);
    // Every procedure and scalar function there is when the cursor runs: CleanConnections comes later.
    const Table executable =
        Rows("SELECT name FROM sys.objects WHERE type IN (N'P', N'FN') AND name <> N'CleanConnections' ORDER BY name");
    admin->execute("EXEC [dbo].[Security]");

    EXPECT_EQ(
        Rows("SELECT OBJECT_NAME(p.major_id) FROM sys.database_permissions AS p JOIN sys.database_principals AS u "
             "ON u.principal_id = p.grantee_principal_id WHERE u.name = N'QuillexUser' AND p.class = 1 "
             "AND p.permission_name = N'EXECUTE' AND p.state_desc = N'GRANT' ORDER BY 1"),
        executable);
    EXPECT_NE(std::find(executable.begin(), executable.end(), dbutest::Row{"Twice"}), executable.end());
    EXPECT_EQ(std::find(executable.begin(), executable.end(), dbutest::Row{"Lines"}), executable.end());
    EXPECT_EQ(Rows("SELECT r.name FROM sys.database_role_members AS rm "
                   "JOIN sys.database_principals AS r ON r.principal_id = rm.role_principal_id "
                   "JOIN sys.database_principals AS m ON m.principal_id = rm.member_principal_id "
                   "WHERE m.name = N'QuillexUser' ORDER BY 1"),
              (Table{{"db_datareader"}, {"db_datawriter"}, {"db_owner"}}));
    EXPECT_EQ(Rows("SELECT p.permission_name FROM sys.server_permissions AS p JOIN sys.server_principals AS l "
                   "ON l.principal_id = p.grantee_principal_id WHERE l.name = N'QuillexUser' "
                   "AND p.permission_name = N'VIEW SERVER STATE' AND p.state_desc = N'GRANT'"),
              (Table{{"VIEW SERVER STATE"}}));
    EXPECT_EQ(Rows("SELECT p.permission_name FROM sys.server_permissions AS p JOIN sys.server_principals AS l "
                   "ON l.principal_id = p.grantee_principal_id WHERE l.name = N'QuillexAdmin' ORDER BY 1"),
              (Table{{"CONNECT SQL"}, {"VIEW ANY DEFINITION"}, {"VIEW SERVER STATE"}}));
    EXPECT_EQ(Rows("SELECT r.name FROM sys.server_role_members AS srm "
                   "JOIN sys.server_principals AS r ON r.principal_id = srm.role_principal_id "
                   "JOIN sys.server_principals AS m ON m.principal_id = srm.member_principal_id "
                   "WHERE m.name = N'QuillexAdmin' ORDER BY 1"),
              (Table{{"securityadmin"}, {"sysadmin"}}));
}

std::string SessionId(Connection& connection) {
    return connection.execute("SELECT @@SPID").resultSets.at(0).rows.at(0).at(0).value_or("");
}

// The rows of client programs still connected to this database stay; all others go.
TEST_F(ScriptRun, CleanConnectionsKeepsTheRowsOfLiveClientSessionsOnThisDatabase) {
    RunScript(142);
    admin->execute("EXEC [dbo].[Security]");
    const std::string elsewhereName = db.CreateDatabase("Elsewhere");
    auto client = Connect(kStandardUser, kStandardPassword, "Quillex Tax 2024");
    auto otherClient = Connect(kAdmin, kAdminPassword, "Zento Practice");
    auto elsewhere = Connect(kAdmin, kAdminPassword, "Quillex Tax 2024", elsewhereName);
    auto notAClient = Connect(kAdmin, kAdminPassword, "Some Report Tool");
    admin->execute("INSERT INTO [Connection] (lConnectionId, UserId) VALUES (" + SessionId(*client) + ", 'client'), (" +
                   SessionId(*otherClient) + ", 'other'), (" + SessionId(*elsewhere) + ", 'elsewhere'), (" +
                   SessionId(*notAClient) + ", 'tool'), (" + SessionId(*admin) + ", 'admin'), (32000, 'gone')");
    client->execute("EXEC [dbo].[CleanConnections]");
    EXPECT_EQ(Rows("SELECT UserId FROM [Connection] ORDER BY UserId"), (Table{{"client"}, {"other"}}));
}

void WithoutDefaultAppUser(CString& text) {
    for (const char* placeholder : {"$DefaultAppUserPassword$", "$DefaultAppUserHash$", "$DefaultAppUserSalt$"})
        text.Replace(placeholder, "");
}

// An absent DefaultAppUser element gives these placeholders the empty value.
TEST_F(ScriptRun, WithoutTheDefaultAppUserValuesNoDefaultUserIsAdded) {
    Run(Batches(142, WithoutDefaultAppUser));
    EXPECT_EQ(
        admin->execute("EXEC [dbo].[Security]").messages,
        (std::vector<std::string>{"SecurityCustom not found, using default...", "Quillex",
                                  "No default application user is configured: the user AdminZento was not added."}));
    EXPECT_EQ(Field("SELECT COUNT(*) FROM [USER]"), "0");
}

TEST_F(ScriptRun, TheSecurityProcedureMakesTheQrmUserOnlyWithItsLogin) {
    RunScript(142);
    admin->execute("EXEC [dbo].[Security]");
    EXPECT_EQ(Field("SELECT COUNT(*) FROM sys.database_principals WHERE name = N'QRMUser'"), "0");
    db.CreateLogin("QRMUser", "Qrm-pw");
    admin->execute("EXEC [dbo].[Security]");
    auto qrm = Connect("QRMUser", "Qrm-pw");
    EXPECT_EQ(ErrorOf(*qrm, Exec("GetZentoTrackersForQRM")), "");
}

TEST_F(ScriptRun, TheSecurityCallScriptRunsTheProcedureAndSetsTheLevel) {
    SetProductVersion("15.0.2000.5");
    RunScript(142);
    for (int run = 0; run < 2; ++run) {
        const std::vector<std::string> messages = RunScript(136);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.front(), "SecurityCustom not found, using default...");
    }
    EXPECT_EQ(Field("SELECT compatibility_level FROM sys.databases WHERE name = N'Quillex'"), "150");
    EXPECT_EQ(Field("SELECT EngineVersionSupported FROM [Version]"), "15");
}

}  // namespace
