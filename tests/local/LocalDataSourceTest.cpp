// A local server made with the administration tool holds a product database that a
// connection opened from a data source reaches. One program: the configuration is read
// once per process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "interfaces/apputil/apputil.h"
#include "interfaces/sqlstore/sqlstore.h"
#include "tools/localserver/LocalServerTool.h"

namespace fs = std::filesystem;

namespace {

int Tool(const std::vector<std::string>& args, const std::string& input = {}) {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int code = dbu::localserver::RunLocalServerTool(args, {in, out, err});
    EXPECT_EQ(code, dbu::localserver::kExitOk) << args.front() << ": " << err.str();
    return code;
}

class LocalDataSource : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() / ("dbu-local-datasource-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "config" / "Orvane");
        ::setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    fs::path m_root;
};

}  // namespace

TEST_F(LocalDataSource, ToolMadeServerHoldsAProductDatabaseReachedFromTheDataSource) {
    const std::string folder = (m_root / "Server").string();
    ASSERT_EQ(Tool({"create-server", folder}), 0);
    ASSERT_EQ(Tool({"create-database", folder, "Quillex"}), 0);
    ASSERT_EQ(Tool({"add-login", folder, "QuillexAdmin"}, "adm'in;pw\n"), 0);
    ASSERT_EQ(Tool({"grant-sysadmin", folder, "QuillexAdmin"}), 0);
    ASSERT_EQ(Tool({"run-script", folder, "Quillex", DBU_SOURCE_DIR "/resources/schema/Product.sql"}), 0);

    const fs::path file = m_root / "config" / "Orvane" / "DataSources.xml";
    {
        std::ofstream xml(file);
        xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<DataSources default=\"Quillex\">\n"
               "  <DataSource name=\"Quillex\" engine=\"local\">\n"
               "    <Server folder=\""
            << folder
            << "\"/>\n"
               "    <Database>Quillex</Database>\n"
               "    <AdminUser name=\"QuillexAdmin\" password=\"adm&apos;in;pw\"/>\n"
               "  </DataSource>\n"
               "</DataSources>\n";
    }
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);

    apputil::CConnectionDetails details(CString("Quillex"), CString("QuillexAdmin"), CString("adm'in;pw"), false);
    DB::Database db(details, true);
    EXPECT_EQ(db.GetBuild(), 2300u);
    EXPECT_EQ(std::string(static_cast<const char*>(db.GetVersion())), "23.0");
    db.SetBuild(2301);
    EXPECT_EQ(db.GetBuild(), 2301u);
}
