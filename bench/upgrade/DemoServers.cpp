/*
 * Keeps one live server folder, and one pristine copy for each number of clients, under a
 * temporary root. The constructor writes the data source file that leads to the live folder and
 * points the XDG variables at the root, so an object has to exist before a connection is opened
 * with Details(). Restore builds a missing database in the live folder through Make, then replaces
 * the live folder with the pristine copy. Folders are copied and removed as plain files, so no
 * connection may be open on the live server at that time.
 */
#include "bench/upgrade/DemoServers.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "bench/upgrade/ClientFiller.h"
#include "interfaces/sqlstore/sqlstore.h"
#include "libs/sqlstore/local/server/PasswordHash.h"
#include "libs/sqlstore/local/server/ServerFolder.h"
#include "plan/CUpgradePlanBase.h"
#include "plan/SplitScriptBatches.h"
#include "platform/afx/CArray.h"
#include "platform/com/ComError.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDatabase = "Quillex";
constexpr const char* kAdmin = "QuillexAdmin";
constexpr const char* kAdminPassword = "Bench-admin-1";

class ManifestPlan : public CUpgradePlanBase {};

std::string ReadSource(const std::string& relative) {
    const std::string path = std::string(DBU_SOURCE_DIR) + "/" + relative;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A script cut at its GO lines and run batch by batch, as the local server's tool runs it.
void RunScript(DB::Database& database, const std::string& relative) {
    CArray<CString, const char*> batches;
    SplitScriptBatches(ReadSource(relative).c_str(), batches);
    for (int i = 0; i < batches.GetSize(); ++i) {
        CString batch = batches[i];
        // Trimmed first, so that a piece holding only blanks or line ends, such as one after a
        // last GO, counts as empty and is not sent.
        batch.Trim();
        if (!batch.IsEmpty()) database.Execute(batch);
    }
}

void WritePrivateFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary: it closes at the end of this statement, so the text is written
    // before the modes change.
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

// A copy of a server folder with a private server's modes.
void CopyServer(const fs::path& from, const fs::path& to) {
    // The old folder goes first, since the copy refuses to overwrite existing files and files
    // found only in the old folder would stay.
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
    // Set apart from the loop, which visits what is inside the folder but not the folder itself.
    fs::permissions(to, fs::perms::owner_all);
    for (const auto& entry : fs::recursive_directory_iterator(to))
        fs::permissions(entry.path(),
                        entry.is_directory() ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace

DemoServers::DemoServers() {
    std::string pattern = (fs::temp_directory_path() / "dbu-bench-upgrade-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's in pattern, so m_root can be taken from it
    // only after the call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    m_root = pattern;
    // The logins the embedded scripts make take their passwords from here.
    WritePrivateFile(m_root / "config" / "Orvane" / "DataSources.xml",
                     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DataSources default=\"Quillex\">\n"
                     "  <DataSource name=\"Quillex\" engine=\"local\">\n"
                     "    <Server folder=\"" +
                         Live().string() +
                         "\"/>\n"
                         "    <Database>Quillex</Database>\n"
                         "    <AdminUser name=\"" +
                         kAdmin + "\" password=\"" + kAdminPassword +
                         "\"/>\n"
                         "    <StandardUser name=\"QuillexUser\" password=\"Bench-user-1\"/>\n"
                         "    <DataMiningUser name=\"QuillexDM\" password=\"Bench-dm-1\"/>\n"
                         "    <SQLAdmin name=\"QuillexAdmin\"/>\n"
                         "  </DataSource>\n</DataSources>\n");
    fs::create_directories(m_root / "data" / "Orvane");
    ::setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
    // The logins the scripts make are hashed at the lowest cost: at the interactive cost
    // each hash would take tens of megabytes for a moment, a peak that would hide the
    // memory the upgrade itself takes, and time that both sides spend alike.
    sqlstore::local::server::UseTestHashCost();
}

DemoServers::~DemoServers() {
    // With an error code, a failed removal does not throw out of the destructor, which would end
    // the process.
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
}

fs::path DemoServers::Pristine(int clients) const {
    return m_root / ("clients-" + std::to_string(clients));
}

apputil::CConnectionDetails DemoServers::Details() {
    return apputil::CConnectionDetails(kDatabase, "", "", true);
}

void DemoServers::Make(int clients) {
    fs::remove_all(Live());
    {
        using namespace sqlstore::local::server;
        // The inner block destroys this server object before the connection below opens the same
        // folder.
        auto server = ServerFolder::Create(Live(), true);
        // The login the security script makes the database's owner, as on the demo.
        server->LoginCatalog().CreateSqlLogin(kAdmin, kAdminPassword);
        server->LoginCatalog().AddRoleMember(serverrole::Sysadmin, kAdmin);
        server->CreateDatabase(kDatabase);
    }
    try {
        DB::Database database(Details(), true);
        // The order matters: the rows need the schema's tables, and AddClients counts on from the
        // highest client id present.
        RunScript(database, "resources/schema/Product.sql");
        RunScript(database, "demo/DemoData.sql");
        AddClients(database, clients);
    } catch (const _com_error& e) {
        // Rethrown as a standard exception, so that a caller catching std::exception gets the
        // engine's description.
        throw std::runtime_error("the demo database could not be made: " + e.Description().str());
    }
    // The connection closed with the try block, so the copy is taken from a folder it no longer
    // uses.
    CopyServer(Live(), Pristine(clients));
    // Recorded last: if an earlier step throws, the next Restore makes the database again from the
    // start.
    m_made.insert(clients);
}

void DemoServers::Restore(int clients) {
    if (m_made.count(clients) == 0) Make(clients);
    // Done after Make as well, so the first run starts from newly copied files just as later ones
    // do.
    CopyServer(Pristine(clients), Live());
}

CStringArray DemoServers::UpgradeList() const {
    ManifestPlan plan;
    plan.m_strDatabaseName = kDatabase;
    plan.m_strUpgradePath = (std::string(DBU_SOURCE_DIR) + "/demo/DatabaseUpgrades.xml").c_str();
    CStringArray statements;
    // The manifest reader fills this and earliestVersion; only the statements are used here.
    UINT earliestBuild = 0;
    CString earliestVersion;
    try {
        plan.ReadUpgradeManifest(statements, kDatabaseBuild, earliestBuild, earliestVersion);
    } catch (apputil::Exception* e) {
        // The text is copied out before Delete, which frees the exception object.
        const std::string message = e->GetMessage().str();
        e->Delete();
        throw std::runtime_error("the upgrade list could not be made: " + message);
    }
    return statements;
}
