// Security creation as the program runs it (/CreateSecurity), with the embedded scripts, on
// a local-engine product database: the joined scripts end to end, then the procedure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/AppTestSupport.h"
#include "tests/securityscripts/SecurityConfiguration.h"

namespace {

using dbutest::ToolServerEnvironment;

// The tool-made server, configured with every login of the security scripts, and the
// companion procedures that the scripts grant.
class SecurityServerEnvironment : public ToolServerEnvironment {
public:
    void SetUp() override {
        ToolServerEnvironment::SetUp();
        dbutest::Tool({"add-login", Server(), sectest::kSqlAdmin}, "Sa-pw\n");
        dbutest::Tool({"run-script", Server(), sectest::kDatabase, DBU_SECURITY_FIXTURES "/companions.sql"});
        const std::filesystem::path file = Root() / "config" / "Orvane" / "DataSources.xml";
        std::ofstream(file, std::ios::trunc) << sectest::SecurityDataSourceXml(Server());
        ::chmod(file.c_str(), 0600);
    }
};

auto* const g_environment = ::testing::AddGlobalTestEnvironment(new SecurityServerEnvironment);

std::string Query(const std::string& sql) { return ToolServerEnvironment::Query(sql); }

TEST(SecurityCreationRun, RunsTheJoinedScriptsAndTheProcedureEndToEnd) {
    const std::string probe = "SELECT TOP 0 session_id FROM sys.dm_exec_sessions";
    std::istringstream in;
    std::ostringstream out, err;
    if (dbu::localserver::RunLocalServerTool({"query", ToolServerEnvironment::Server(), "Quillex", probe}, {in, out, err}) !=
        dbu::localserver::kExitOk)
        GTEST_SKIP() << "the local engine has no sys.dm_exec_sessions yet";

    const std::string password = std::string("/SQLPwd:") + ToolServerEnvironment::kAdminPassword;
    apptest::AppRun run({"/CreateSecurity", "/SQLLogin:QuillexAdmin", password.c_str()});
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(run.frontEnd.m_messageBoxes, std::vector<std::string>{});

    EXPECT_EQ(Query("SELECT name FROM sys.server_principals WHERE name IN (N'QuillexUser', N'QuillexDM') ORDER BY name"),
              "name\nQuillexDM\nQuillexUser\n");
    EXPECT_EQ(Query("SELECT IS_ROLEMEMBER(N'db_owner', N'QuillexUser'), IS_ROLEMEMBER(N'db_datareader', N'QuillexDM')"),
              "\t\n1\t1\n");
    EXPECT_EQ(Query("SELECT strUserId FROM [USER]"), "strUserId\nAdminZento\n");
    EXPECT_EQ(Query("SELECT type FROM sys.objects WHERE name IN (N'Security', N'CleanConnections') ORDER BY name"),
              "type\nP \nP \n");
}

}  // namespace
