#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int exitCode = -1;
    std::string output;
};

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return quoted + "'";
}

Outcome RunCommand(const std::string& command) {
    Outcome outcome;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return outcome;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, n);
    int status = ::pclose(pipe);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

constexpr const char* kManifest = R"(<?xml version="1.0"?>
<DatabaseUpgrades>
  <DatabaseVersion Version="23.0">
    <DatabaseBuild Build="2300"><SQL>CREATE TABLE [A] ([n] int)</SQL></DatabaseBuild>
    <DatabaseBuild Build="2350"><SQL>CREATE TABLE [B] ([n] int)</SQL><SQL>**NO_TRANSACTION**</SQL></DatabaseBuild>
  </DatabaseVersion>
  <DatabaseVersion Version="24.0">
    <DatabaseBuild Build="2400"><SQL>CREATE TABLE [C] ([n] int)</SQL><SQL>   </SQL></DatabaseBuild>
  </DatabaseVersion>
</DatabaseUpgrades>
)";

// A local server with a product database at build 2300 and a data source for it.
class UpgradePlanPreview : public ::testing::Test {
public:
    void SetUp() override {
        char pattern[] = "/tmp/dbu-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        const std::string server = (m_root / "server").string();
        const std::string tool = Quote(DBU_LOCALSERVER);
        ASSERT_EQ(RunCommand(tool + " create-server " + Quote(server)).exitCode, 0);
        ASSERT_EQ(RunCommand("echo 'S3cret-pw' | " + tool + " add-login " + Quote(server) + " QuillexAdmin").exitCode, 0);
        ASSERT_EQ(RunCommand(tool + " grant-sysadmin " + Quote(server) + " QuillexAdmin").exitCode, 0);
        ASSERT_EQ(RunCommand(tool + " create-database " + Quote(server) + " Quillex").exitCode, 0);
        Outcome schema = RunCommand(tool + " run-script " + Quote(server) + " Quillex " + Quote(DBU_PRODUCT_SCHEMA));
        ASSERT_EQ(schema.exitCode, 0) << schema.output;
        WriteDataSources("S3cret-pw");
        WriteFile(DataFolder() / "Orvane" / "DatabaseUpgrades.xml", kManifest);
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path DataFolder() const { return m_root / "data"; }
    void WriteDataSources(const std::string& password) {
        WriteFile(m_root / "config" / "Orvane" / "DataSources.xml",
                  "<?xml version=\"1.0\"?>\n<DataSources default=\"Quillex\">\n"
                  "  <DataSource name=\"Quillex\" engine=\"local\">\n"
                  "    <Server folder=\"" + (m_root / "server").string() + "\"/>\n"
                  "    <Database>Quillex</Database>\n"
                  "    <AdminUser name=\"QuillexAdmin\" password=\"" + password + "\"/>\n"
                  "  </DataSource>\n</DataSources>\n");
    }
    Outcome Upgrader(const std::string& arguments = "") const {
        return RunCommand("env XDG_CONFIG_HOME=" + Quote((m_root / "config").string()) +
                   " XDG_DATA_HOME=" + Quote(DataFolder().string()) + " " + Quote(DBU_UPGRADER) + " /Console " +
                   arguments + " </dev/null");
    }

    fs::path m_root;
};

TEST_F(UpgradePlanPreview, ShowsTheStatementsAboveTheDatabaseBuildAndChangesNothing) {
    Outcome run = Upgrader();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("Database Upgrader: Database Quillex is at build 2300, version 23.0."), std::string::npos)
        << run.output;
    // 2350's CREATE and 2400's CREATE; the marker and the blank entry are not batches.
    EXPECT_NE(run.output.find("would run 2 statements"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("the steps of the manifest up to build 2400"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("S3cret-pw"), std::string::npos);
}

TEST_F(UpgradePlanPreview, ADatabaseBelowTheEarliestBuildIsRefusedWithItsVersions) {
    WriteFile(DataFolder() / "Orvane" / "DatabaseUpgrades.xml",
              "<DatabaseUpgrades><DatabaseVersion Version=\"23.5\"><DatabaseBuild Build=\"2350\"/>"
              "</DatabaseVersion></DatabaseUpgrades>");
    Outcome run = Upgrader();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("This database is too old to be upgraded. Only version 23.5 databases and newer"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("(Database version: 2300. Earliest upgrade version: 2350)."), std::string::npos)
        << run.output;
}

TEST_F(UpgradePlanPreview, FaultsAreReportedInTheProgramsOwnWords) {
    struct Case {
        const char* what;
        std::function<void(UpgradePlanPreview&)> arrange;
        std::string arguments;
        const char* expected;
    };
    const Case cases[] = {
        {"missing manifest", [](UpgradePlanPreview&) {}, "/UpgradePath:/nonexistent/DatabaseUpgrades.xml",
         "Unable to open file '/nonexistent/DatabaseUpgrades.xml'"},
        {"wrong password", [](UpgradePlanPreview& t) { t.WriteDataSources("wrong"); }, "",
         "Login failed for user 'QuillexAdmin'."},
        {"unknown data source", [](UpgradePlanPreview&) {}, "/DataSource:Elsewhere", "Elsewhere"},
    };
    for (const Case& c : cases) {
        c.arrange(*this);
        Outcome run = Upgrader(c.arguments);
        EXPECT_EQ(run.exitCode, 0) << c.what;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.what << ": " << run.output;
        EXPECT_EQ(run.output.find("wrong\""), std::string::npos) << c.what;
        WriteDataSources("S3cret-pw");
    }
}

}  // namespace
