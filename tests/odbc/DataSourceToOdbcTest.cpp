// A data source configured for SQL Server in DataSources.xml reaches the ODBC engine: its
// connection details open a FreeTDS connection to the configured host and port, logging in
// as the given login to the configured database.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "interfaces/apputil/apputil.h"
#include "libs/sqlstore/engine/Engine.h"
#include "tests/odbc/LoopbackListener.h"
#include "tests/odbc/PrivateOdbcConfig.h"

namespace {

using odbctest::LoopbackListener;

TEST(DataSourceToOdbc, TheConfiguredServerDatabaseAndLoginAreWhereTheEngineConnects) {
    LoopbackListener server(LoopbackListener::Mode::Tds);
    const auto config = odbctest::FreshFolder("xdg");
    std::filesystem::create_directories(config / "Orvane");
    const auto file = config / "Orvane" / "DataSources.xml";
    std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                           "<DataSources default=\"Live\">\n"
                           "  <DataSource name=\"Live\" engine=\"odbc\">\n"
                           "    <Server driver=\"FreeTDS\" host=\"127.0.0.1\" port=\""
                        << server.port()
                        << "\" encrypt=\"no\" loginTimeout=\"5\"/>\n"
                           "    <Database>Quillex</Database>\n"
                           "    <AdminUser name=\"QuillexAdmin\" password=\"unused\"/>\n"
                           "  </DataSource>\n"
                           "</DataSources>\n";
    chmod(file.c_str(), 0600);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    const apputil::CConnectionDetails details("Live", "QuillexAdmin", "p;Server=127.0.0.2;Port=1", false);
    EXPECT_THROW(sqlstore::engine::openConnection(details.GetConnectionString().str()), sqlstore::engine::ConnectError);
    const auto login = server.login();
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(login->userName, "QuillexAdmin");
    EXPECT_EQ(login->password, "p;Server=127.0.0.2;Port=1");
    EXPECT_EQ(login->database, "Quillex");
}

}  // namespace
