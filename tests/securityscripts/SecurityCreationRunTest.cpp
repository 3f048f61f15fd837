// Security creation as the program runs it (/CreateSecurity), with the embedded scripts, on
// a local-engine product database: the joined scripts end to end, then the procedure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/app/AppTestSupport.h"
#include "tests/securityscripts/SecurityConfiguration.h"

namespace {

using dbutest::ToolServerEnvironment;

// The tool-made server, configured with every login of the security scripts.
class SecurityServerEnvironment : public ToolServerEnvironment {
public:
    void SetUp() override {
        ToolServerEnvironment::SetUp();
        dbutest::Tool({"add-login", Server(), sectest::kSqlAdmin}, "Sa-pw\n");
        const std::filesystem::path file = Root() / "config" / "Orvane" / "DataSources.xml";
        std::ofstream(file, std::ios::trunc) << sectest::SecurityDataSourceXml(Server());
        ::chmod(file.c_str(), 0600);
    }
};

auto* const g_environment = ::testing::AddGlobalTestEnvironment(new SecurityServerEnvironment);

std::string Query(const std::string& sql) {
    return ToolServerEnvironment::Query(sql);
}

TEST(SecurityCreationRun, RunsTheJoinedScriptsAndTheProcedureEndToEnd) {
    const std::string password = std::string("/SQLPwd:") + ToolServerEnvironment::kAdminPassword;
    apptest::AppRun run({"/CreateSecurity", "/SQLLogin:QuillexAdmin", password.c_str()});
    EXPECT_EQ(run.Run(), 0);
    // It says what it made, and nothing else.
    ASSERT_EQ(run.frontEnd.m_messageBoxes.size(), 1u);
    EXPECT_EQ(run.frontEnd.m_messageBoxes[0].rfind("Security was created on the database 'Quillex': the security "
                                                   "procedure ran and made the logins of the data source (",
                                                   0),
              0u)
        << run.frontEnd.m_messageBoxes[0];

    EXPECT_EQ(
        Query("SELECT name FROM sys.server_principals WHERE name IN (N'QuillexUser', N'QuillexDM') ORDER BY name"),
        "name\nQuillexDM\nQuillexUser\n");
    EXPECT_EQ(Query("SELECT IS_ROLEMEMBER(N'db_owner', N'QuillexUser'), IS_ROLEMEMBER(N'db_datareader', N'QuillexDM')"),
              "\t\n1\t1\n");
    EXPECT_EQ(Query("SELECT strUserId FROM [USER]"), "strUserId\nAdminZento\n");
    EXPECT_EQ(Query("SELECT type FROM sys.objects WHERE name IN (N'Security', N'CleanConnections') ORDER BY name"),
              "type\nP \nP \n");
    // The data-mining objects came in the same text, and the procedure granted them.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM sys.objects WHERE name = N'SplitAddress'"), "\n1\n");
    EXPECT_EQ(Query("SELECT OBJECT_NAME(p.major_id) AS granted FROM sys.database_permissions AS p "
                    "JOIN sys.database_principals AS u ON u.principal_id = p.grantee_principal_id "
                    "WHERE u.name = N'QuillexDM' AND p.class = 1 AND p.permission_name = N'EXECUTE' "
                    "AND OBJECT_NAME(p.major_id) IN (N'ListDataMiningDatasources', N'_vqa_AggTotals_Init', "
                    "N'QRM_GetTaxAware', N'CubeDatasource') ORDER BY 1"),
              "granted\n_vqa_AggTotals_Init\nListDataMiningDatasources\nQRM_GetTaxAware\n");
}

}  // namespace
