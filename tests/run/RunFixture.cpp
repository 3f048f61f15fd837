#include "tests/run/RunFixture.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "libs/sqlstore/DatabaseAccess.h"
#include "libs/sqlstore/local/server/PasswordHash.h"
#include "libs/sqlstore/local/server/ServerFolder.h"
#include "platform/com/ComError.h"
#include "tests/support/PristineServer.h"

namespace fs = std::filesystem;

namespace {

fs::path g_root;

fs::path ServerFolderPath() {
    return g_root / "LocalServer";
}

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new RunEnvironment);

}  // namespace

const fs::path& RunEnvironment::Root() {
    return g_root;
}

void RunEnvironment::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "dbu-run-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    g_root = pattern;
    fs::create_directories(g_root / "config" / "Orvane");
    fs::create_directories(g_root / "data");
    std::string server = ServerFolderPath().string();
    const fs::path file = g_root / "config" / "Orvane" / "DataSources.xml";
    {
        std::ofstream xml(file, std::ios::binary);
        for (const char* name : {"Quillex", "Twin"}) {
            if (std::string(name) == "Quillex")
                xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DataSources default=\"Quillex\">\n";
            xml << "  <DataSource name=\"" << name << "\" engine=\"local\">\n"
                << "    <Server folder=\"" << server << "\"/>\n"
                << "    <Database>"
                << (std::string(name) == "Quillex" ? runfixture::kDatabase : runfixture::kTwinDatabase)
                << "</Database>\n"
                << "    <AdminUser name=\"" << runfixture::kAdmin << "\" password=\"" << runfixture::kAdminPassword
                << "\"/>\n"
                << "    <StandardUser name=\"QuillexUser\" password=\"" << runfixture::kStandardPassword << "\"/>\n"
                << "    <DataMiningUser name=\"QuillexDM\" password=\"" << runfixture::kDataMiningPassword << "\"/>\n"
                << "    <DefaultAppUser password=\"" << runfixture::kDefaultAppUserPassword << "\" hash=\""
                << runfixture::kDefaultAppUserHash << "\" salt=\"12345\"/>\n"
                << "  </DataSource>\n";
        }
        xml << "</DataSources>\n";
    }
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ::setenv("XDG_CONFIG_HOME", (g_root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (g_root / "data").c_str(), 1);

    using namespace sqlstore::local::server;
    UseTestHashCost();
    const bool integrated = m_bIntegratedLogin;
    dbutest::pristine::Key inputs;
    inputs.AddThisProgram().Add(runfixture::kAdmin).Add(runfixture::kAdminPassword).Add(integrated ? "os login" : "");
    dbutest::pristine::MakeServer("run", inputs, ServerFolderPath(), [integrated](const fs::path& made) {
        auto folder = ServerFolder::Create(made, integrated);
        folder->LoginCatalog().CreateSqlLogin(runfixture::kAdmin, runfixture::kAdminPassword);
        folder->LoginCatalog().AddRoleMember(serverrole::Sysadmin, runfixture::kAdmin);
    });
}

void RunEnvironment::TearDown() {
    std::error_code ignored;
    if (!g_root.empty()) fs::remove_all(g_root, ignored);
}

void RunEnvironment::ResetDatabases() {
    using namespace sqlstore::local::server;
    {
        auto folder = ServerFolder::Open(ServerFolderPath());
        for (const char* name : {runfixture::kDatabase, runfixture::kTwinDatabase}) {
            try {
                folder->DropDatabase(name);
            } catch (const std::exception&) {
                // not there yet
            }
            folder->CreateDatabase(name, runfixture::kAdmin);
        }
    }
    for (const char* source : {"Quillex", "Twin"}) {
        RunSql(source,
               "CREATE TABLE [Version] ([Version] nvarchar(50) NOT NULL, [nBuild] int NOT NULL, "
               "[EngineVersionSupported] int NULL)");
        RunSql(source, "INSERT INTO [Version] ([Version], [nBuild]) VALUES (N'23.0', 2300)");
        RunSql(source,
               "CREATE TABLE [UpgradeLog] ([nUpgradeLogID] int IDENTITY(1,1) NOT NULL PRIMARY KEY, "
               "[dtUpgraded] datetime NOT NULL DEFAULT GETDATE(), [strUserName] nvarchar(255) NULL, "
               "[strVersion] nvarchar(50) NULL, [nBuild] int NULL)");
    }
}

apputil::CConnectionDetails RunEnvironment::Details(const char* dataSource, const char* password) {
    return apputil::CConnectionDetails(dataSource, runfixture::kAdmin, password, false);
}

std::unique_ptr<DB::Database> TestUpgraderDlg::OpenDatabase() {
    if (!m_pServer) return CDatabaseUpgraderDlg::OpenDatabase();
    return sqlstore::DatabaseAccess::Open(std::make_unique<RecordingConnection>(m_pServer));
}

std::vector<std::string> TestUpgraderDlg::ListBatches(const std::vector<std::string>& batches) {
    std::vector<std::string> list;
    for (const std::string& batch : batches) {
        if (batch.rfind("ALTER DATABASE ", 0) == 0 ||
            batch.rfind("IF NOT EXISTS(SELECT * FROM INFORMATION_SCHEMA", 0) == 0 || batch == "SET DATEFORMAT dmy" ||
            batch.rfind("INSERT INTO [UpgradeLog]", 0) == 0)
            continue;
        list.push_back(batch);
    }
    return list;
}

CStringArray MakeList(const std::vector<const char*>& entries) {
    CStringArray list;
    for (const char* entry : entries) list.Add(entry);
    return list;
}

void RunSql(const char* dataSource, const char* sql) {
    try {
        DB::Database database(RunEnvironment::Details(dataSource), true);
        database.Execute(sql);
    } catch (const _com_error& e) {
        throw std::runtime_error(std::string(sql) + ": " + e.Description().str());
    }
}

std::string QueryRows(const char* dataSource, const char* sql) {
    try {
        return QueryRowsOrRaise(dataSource, sql);
    } catch (const _com_error& e) {
        throw std::runtime_error(std::string(sql) + ": " + e.Description().str());
    }
}

std::string QueryRowsOrRaise(const char* dataSource, const char* sql) {
    DB::Database database(RunEnvironment::Details(dataSource), true);
    DB::Recordset rows(database, sql);
    std::string out;
    while (!rows.IsEOF()) {
        for (long i = 0; i < rows.GetNumFields(); ++i) {
            if (i > 0) out += "|";
            out += rows.IsNull(i) ? std::string("NULL") : rows.GetFieldAsString(i).str();
        }
        out += "\n";
        rows.MoveNext();
    }
    return out;
}
