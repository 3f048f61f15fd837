#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "libs/sqlstore/local/server/PasswordHash.h"
#include "tests/support/PristineServer.h"
#include "tools/localserver/LocalServerTool.h"

namespace dbutest {

// Runs one subcommand of the local-server tool; its output, or a test failure.
inline std::string Tool(const std::vector<std::string>& args, const std::string& input = {}) {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int code = dbu::localserver::RunLocalServerTool(args, {in, out, err});
    EXPECT_EQ(code, dbu::localserver::kExitOk) << args.front() << ": " << err.str();
    return out.str();
}

// The same for building a fixture's server: throws with the tool's complaint when it fails.
inline void BuildWithTool(const std::vector<std::string>& args, const std::string& input = {}) {
    std::istringstream in(input);
    std::ostringstream out, err;
    if (dbu::localserver::RunLocalServerTool(args, {in, out, err}) != dbu::localserver::kExitOk)
        throw std::runtime_error(args.front() + ": " + err.str());
}

// A temporary root holding XDG_CONFIG_HOME and XDG_DATA_HOME, a local server with the product
// database (a copy of one built once per test run, its passwords hashed at the tests' low
// cost), and a data-source configuration (read once per process: one per test program).
class ToolServerEnvironment : public ::testing::Environment {
public:
    static constexpr const char* kAdmin = "QuillexAdmin";
    static constexpr const char* kAdminPassword = "Adm1n-pw";

    // extraSources: more <DataSource> elements, on the same server.
    explicit ToolServerEnvironment(std::string extraSources = {}) : m_extra(std::move(extraSources)) {}

    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "dbu-tool-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        s_root = pattern;
        std::filesystem::create_directories(s_root / "config" / "Orvane");
        std::filesystem::create_directories(s_root / "data" / "Orvane");
        ::setenv("XDG_CONFIG_HOME", (s_root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (s_root / "data").c_str(), 1);
        const std::string server = Server();
        sqlstore::local::server::UseTestHashCost();
        pristine::Key inputs;
        inputs.AddThisProgram().Add(kAdmin).Add(kAdminPassword).AddFileContent(DBU_PRODUCT_SCHEMA);
        try {
            pristine::MakeServer("tool-product", inputs, server, [](const std::filesystem::path& made) {
                const std::string folder = made.string();
                BuildWithTool({"create-server", folder});
                BuildWithTool({"add-login", folder, kAdmin}, std::string(kAdminPassword) + "\n");
                BuildWithTool({"grant-sysadmin", folder, kAdmin});
                BuildWithTool({"create-database", folder, "Quillex"});
                BuildWithTool({"run-script", folder, "Quillex", DBU_PRODUCT_SCHEMA});
            });
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
        const std::filesystem::path file = s_root / "config" / "Orvane" / "DataSources.xml";
        std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                               "<DataSources default=\"Quillex\">\n"
                               "  <DataSource name=\"Quillex\" engine=\"local\">\n"
                               "    <Server folder=\""
                            << server
                            << "\"/>\n"
                               "    <Database>Quillex</Database>\n"
                               "    <AdminUser name=\""
                            << kAdmin << "\" password=\"" << kAdminPassword
                            << "\"/>\n"
                               "  </DataSource>\n"
                            << m_extra << "</DataSources>\n";
        ::chmod(file.c_str(), 0600);
    }

    void TearDown() override {
        std::error_code ignored;
        if (!s_root.empty()) std::filesystem::remove_all(s_root, ignored);
    }

    static std::string Server() { return (s_root / "server").string(); }
    static const std::filesystem::path& Root() { return s_root; }
    // The product settings file (the per-user registry key).
    static std::filesystem::path ProductSettings() { return s_root / "config" / "Kelvanor" / "Quillex.conf"; }
    static std::string Query(const std::string& sql) { return Tool({"query", Server(), "Quillex", sql}); }

private:
    std::string m_extra;
    static inline std::filesystem::path s_root;
};

}  // namespace dbutest
