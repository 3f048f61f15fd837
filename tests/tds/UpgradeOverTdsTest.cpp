// The whole upgrade and security creation through a data source with engine="odbc": the
// upgrader, unixODBC, FreeTDS's driver and TDS to a served copy of the same server, with the
// same result as in process.
#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/e2e/E2eFixture.h"
#include "tests/odbc/PrivateOdbcConfig.h"

namespace {

using namespace e2e;

// What an upgrade leaves behind, as the admin tool reads it in process.
constexpr const char* kChecks[] = {
    "SELECT [Version], [nBuild] FROM [Version]",
    "SELECT [strUserName], [strVersion], [nBuild], [strSQLStatement], [strErrorMessage] FROM [UpgradeLog] "
    "ORDER BY [nUpgradeLogID]",
    "SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE "
    "FROM INFORMATION_SCHEMA.COLUMNS ORDER BY TABLE_NAME, ORDINAL_POSITION",
    "SELECT [strName], [nClientNo] FROM [Client] ORDER BY [lClientid]",
    "SELECT COUNT(*) FROM [USER] WHERE [bViewWhatsNew] = 1",
    "SELECT name, type FROM sys.database_principals ORDER BY name",
    // constraints the scripts leave unnamed get a name of their own on each server, as on SQL Server
    "SELECT name, type FROM sys.objects WHERE is_ms_shipped = 0 AND type NOT IN ('PK', 'D', 'UQ', 'F', 'C') "
    "ORDER BY name",
    "SELECT type, COUNT(*) FROM sys.objects WHERE is_ms_shipped = 0 GROUP BY type ORDER BY type",
};

class UpgradeOverTds : public UpgraderFixture {
public:
    std::string Served() const { return (m_root / "served").string(); }

    // Runs the upgrader against the served copy: a data source with engine="odbc" on the port.
    Outcome OverTds(const std::string& arguments, const std::string& environment = {}) {
        Outcome serve;
        const std::string log = (m_root / "serve.log").string();
        const std::string portFile = (m_root / "serve.port").string();
        // serve in the background; the port it prints is waited for, never a time
        const std::string start = Quote(DBU_LOCALSERVER) + " serve " + Quote(Served()) + " --listen 127.0.0.1:0 > " +
                                  Quote(portFile) + " 2> " + Quote(log) + " & echo $!";
        std::string pid = RunCommand(start).output;
        while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
        std::string line;
        for (int i = 0; line.find("Listening on") == std::string::npos; ++i) {
            std::ifstream in(portFile);
            std::getline(in, line);
            if (i > 6000) break;  // a server that never says where it listens fails the run below
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const std::string port = line.substr(line.rfind(':') + 1);
        const std::filesystem::path& odbc = odbctest::UsePrivateOdbcConfig();
        WriteFile(ConfigFolder() / "Orvane" / "DataSources.xml",
                  "<?xml version=\"1.0\"?>\n<DataSources default=\"Quillex\">\n"
                  "  <DataSource name=\"Quillex\" engine=\"odbc\">\n"
                  "    <Server driver=\"FreeTDS\" host=\"127.0.0.1\" port=\"" +
                      port +
                      "\" encrypt=\"no\"/>\n"
                      "    <Database>Quillex</Database>\n"
                      "    <AdminUser name=\"QuillexAdmin\" password=\"" +
                      std::string(kPassword) +
                      "\"/>\n"
                      "    <StandardUser name=\"QuillexUser\" password=\"" +
                      kStandardPassword +
                      "\"/>\n"
                      "    <DataMiningUser name=\"QuillexDM\" password=\"" +
                      kDataMiningPassword +
                      "\"/>\n"
                      "    <SQLAdmin name=\"QuillexAdmin\"/>\n"
                      "  </DataSource>\n</DataSources>\n");
        Outcome run = RunCommand(environment + "env ODBCSYSINI=" + Quote(odbc.string()) +
                                 " ODBCINSTINI=odbcinst.ini ODBCINI=" + Quote((odbc / "odbc.ini").string()) +
                                 " FREETDSCONF=" + Quote((odbc / "freetds.conf").string()) + " " +
                                 UpgraderCommand(arguments) + " </dev/null");
        RunCommand("kill -TERM " + pid + "; while kill -0 " + pid + " 2>/dev/null; do sleep 0.05; done");
        std::ifstream in(log);
        m_serveLog = std::string(std::istreambuf_iterator<char>(in), {});
        WriteDataSources(kPassword);
        return run;
    }
    std::string QueryIn(const std::string& server, const std::string& sql) const {
        return RunCommand(Quote(DBU_LOCALSERVER) + " query " + Quote(server) + " Quillex " + Quote(sql) +
                          " 2>/dev/null")
            .output;
    }
    std::string m_serveLog;
};

TEST_F(UpgradeOverTds, TheUpgradeAndSecurityCreationGiveTheSameResultAsInProcess) {
    ASSERT_EQ(RunCommand("cp -a " + Quote(Server()) + " " + Quote(Served())).exitCode, 0);
    const Outcome local = Upgrader("/Autorun");
    ASSERT_EQ(local.exitCode, 0) << local.output;
    const Outcome remote = OverTds("/Autorun");
    ASSERT_EQ(remote.exitCode, 0) << remote.output << "\n" << m_serveLog;
    const std::string security = "DBUPGRADER_SQLPWD=" + std::string(kPassword) + " ";
    const Outcome localSecurity =
        RunCommand(security + UpgraderCommand("/CreateSecurity /SQLLogin:QuillexAdmin") + " </dev/null");
    ASSERT_EQ(localSecurity.exitCode, 0) << localSecurity.output;
    const Outcome remoteSecurity = OverTds("/CreateSecurity /SQLLogin:QuillexAdmin", security);
    ASSERT_EQ(remoteSecurity.exitCode, 0) << remoteSecurity.output << "\n" << m_serveLog;
    for (const char* check : kChecks) EXPECT_EQ(QueryIn(Served(), check), QueryIn(Server(), check)) << check;
    EXPECT_EQ(Tool("list-logins " + Quote(Served())).output, Tool("list-logins " + Quote(Server())).output);
    EXPECT_NE(m_serveLog.find("logged in as 'QuillexAdmin' to 'Quillex'"), std::string::npos) << m_serveLog;
    EXPECT_EQ(m_serveLog.find(kPassword), std::string::npos) << "a password in the server's log";
}

}  // namespace
