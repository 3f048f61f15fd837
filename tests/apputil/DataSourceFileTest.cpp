#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <string>

#include "libs/apputil/DataSourceFile.h"
#include "tests/apputil/ThrownMessage.h"
#include "tests/platform/TempFolder.h"

namespace {

using apputil::DataSourceCatalog;

const char* const kValid = R"(<?xml version="1.0" encoding="utf-8"?>
<DataSources default="Quillex">
  <!-- the local server beside this file -->
  <DataSource name="Quillex" engine="local">
    <Server folder="LocalServer"/>
    <Database> Quillex </Database>
    <AdminUser name="QuillexAdmin" password="admin-pw"/>
    <StandardUser name="QuillexUser" password="user-pw"/>
    <DataMiningUser name="QuillexDM" password="dm-pw"/>
    <SQLAdmin name="sa"/>
  </DataSource>
  <DataSource name="Live" engine="odbc">
    <Server driver="FreeTDS" host="db1.example" port="1433" encrypt="strict" loginTimeout="30"/>
    <Database>QuillexLive</Database>
  </DataSource>
</DataSources>
)";

using dbutest::ThrownMessage;

TEST(DataSourceFile, ReadsEveryValueAndFillsDefaults) {
    dbutest::TempFolder temp;
    std::string path = temp.Write("Orvane/DataSources.xml", kValid);
    DataSourceCatalog catalog = apputil::ReadDataSourceFile(path);
    EXPECT_EQ(catalog.path, path);
    EXPECT_EQ(catalog.defaultName, "Quillex");
    ASSERT_EQ(catalog.sources.size(), 2u);

    const auto& local = *catalog.sources.at("quillex");  // names ignore case
    EXPECT_EQ(local.engine, "local");
    EXPECT_EQ(local.serverFolder, temp / "Orvane/LocalServer");  // relative to the file's folder
    EXPECT_EQ(local.database, "Quillex");
    EXPECT_EQ(local.adminUser.name, "QuillexAdmin");
    EXPECT_EQ(local.adminUser.password, "admin-pw");
    EXPECT_EQ(local.standardUser.name, "QuillexUser");
    EXPECT_EQ(local.standardUser.password, "user-pw");
    EXPECT_EQ(local.dataMiningUser.name, "QuillexDM");
    EXPECT_EQ(local.dataMiningUser.password, "dm-pw");
    EXPECT_EQ(local.sqlAdminName, "sa");

    const auto& live = *catalog.sources.at("Live");
    EXPECT_EQ(live.engine, "odbc");
    EXPECT_EQ(live.driver, "FreeTDS");
    EXPECT_EQ(live.host, "db1.example");
    EXPECT_EQ(live.port, "1433");
    EXPECT_EQ(live.instance, "");
    EXPECT_EQ(live.encrypt, "strict");
    EXPECT_EQ(live.trustServerCertificate, "no");
    EXPECT_EQ(live.loginTimeout, "30");
    EXPECT_EQ(live.adminUser.name, "");  // no login element: empty values
    EXPECT_EQ(live.sqlAdminName, "");
}

TEST(DataSourceFile, MalformedFilesNameTheFileTheLineAndTheFault) {
    struct Case {
        const char* content;
        int line;
        const char* fault;
    };
    const Case cases[] = {
        {"<DataSources default=\"A\">\n<DataSource name=\"A\" engine=\"local\">\n</DataSources>", 3,
         "the XML is malformed (mismatched tag)"},
        {"", 1, "the XML is malformed (no element found)"},
        {"<!-- nothing else -->", 1, "the XML is malformed (no element found)"},
        // pugixml alone would take the first of two attributes, or drop a second root.
        {"<DataSources default=\"A\"><DataSource name=\"A\" engine=\"local\"><Server "
         "folder=\"s\"/><Database>d</Database>\n"
         "<AdminUser name=\"x\" password=\"\" password=\"hidden-pw\"/></DataSource></DataSources>",
         2, "the XML is malformed (duplicate attribute)"},
        {"<DataSources default=\"A\"/>\n<DataSources default=\"B\"/>", 2,
         "the XML is malformed (junk after document element)"},
        {"<DataSources default=\"A\">\n&</DataSources>", 2, "the XML is malformed (not well-formed (invalid token))"},
        {"<Sources/>", 1, "the root element is <Sources>, not <DataSources>"},
        {"<DataSources>\n<DataSource name=\"A\" engine=\"local\"><Server "
         "folder=\"s\"/><Database>d</Database></DataSource>\n"
         "</DataSources>",
         1, "has no default data source"},
        {"<DataSources default=\"B\">\n<DataSource name=\"A\" engine=\"local\"><Server "
         "folder=\"s\"/><Database>d</Database>"
         "</DataSource>\n</DataSources>",
         1, "the default data source \"B\" is not defined"},
        {"<DataSources default=\"A\">\n\n<DataSource name=\"A\" engine=\"sqlite\"/>\n</DataSources>", 3,
         "unknown engine \"sqlite\" (use local or odbc)"},
        {"<DataSources default=\"A\">\n<DataSource engine=\"local\"/>\n</DataSources>", 2,
         "the <DataSource> element needs a value for \"name\""},
        {"<DataSources default=\"A\">\n<DataSource name=\"A\" engine=\"local\">\n<Database>d</Database>\n</DataSource>"
         "</DataSources>",
         2, "the data source \"A\" has no <Server> element"},
        {"<DataSources default=\"A\">\n<DataSource name=\"A\" engine=\"local\">\n<Server folder=\"s\"/>\n</DataSource>"
         "</DataSources>",
         2, "has no <Database> element"},
        {"<DataSources default=\"A\"><DataSource name=\"A\" engine=\"local\"><Server folder=\"s\"/>\n<Database>  "
         "</Database>"
         "</DataSource></DataSources>",
         2, "the <Database> element is empty"},
        {"<DataSources default=\"A\"><DataSource name=\"A\" engine=\"local\">\n<Server/><Database>d</Database>"
         "</DataSource></DataSources>",
         2, "the <Server> element needs a value for \"folder\""},
        {"<DataSources default=\"A\"><DataSource name=\"A\" engine=\"odbc\">\n<Server driver=\"FreeTDS\"/>"
         "<Database>d</Database></DataSource></DataSources>",
         2, "needs a value for \"host\""},
        {"<DataSources default=\"A\"><DataSource name=\"A\" engine=\"odbc\">\n<Server driver=\"D\" host=\"h\" "
         "port=\"70000\"/>"
         "<Database>d</Database></DataSource></DataSources>",
         2, "\"port\" must be a number from 1 to 65535, not \"70000\""},
        {"<DataSources default=\"A\"><DataSource name=\"A\" engine=\"odbc\">\n<Server driver=\"D\" host=\"h\" "
         "encrypt=\"maybe\"/>"
         "<Database>d</Database></DataSource></DataSources>",
         2, "\"encrypt\" must be one of strict, yes, no, not \"maybe\""},
        {"<DataSources default=\"A\"><DataSource name=\"A\" engine=\"local\"><Server "
         "folder=\"s\"/><Database>d</Database>\n"
         "<AdminUser password=\"hidden-pw\"/></DataSource></DataSources>",
         2, "the <AdminUser> element needs a value for \"name\""},
        {"<DataSources default=\"A\"><DataSource name=\"A\" engine=\"local\"><Server "
         "folder=\"s\"/><Database>d</Database>\n"
         "<AdminUser name=\"x\" pasword=\"hidden-pw\"/></DataSource></DataSources>",
         2, "the <AdminUser> element has an unknown attribute \"pasword\""},
        {"<DataSources default=\"A\"><DataSource name=\"A\" engine=\"local\"><Server "
         "folder=\"s\"/><Database>d</Database>\n"
         "<Admin name=\"x\"/></DataSource></DataSources>",
         2, "unexpected element <Admin> in a <DataSource>"},
        {"<DataSources default=\"A\"><DataSource name=\"A\" engine=\"local\"><Server folder=\"s\"/>\n<Server "
         "folder=\"t\"/>"
         "<Database>d</Database></DataSource></DataSources>",
         2, "the <Server> element appears twice"},
        {"<DataSources default=\"A\">\n<DataSource name=\"A\" engine=\"local\"><Server "
         "folder=\"s\"/><Database>d</Database>"
         "</DataSource>\n<DataSource name=\"a\" engine=\"local\"><Server "
         "folder=\"s\"/><Database>d</Database></DataSource>"
         "</DataSources>",
         3, "the data source \"a\" is defined twice"},
    };
    for (const Case& c : cases) {
        dbutest::TempFolder temp;
        std::string path = temp.Write("DataSources.xml", c.content);
        std::string message = ThrownMessage([&] { apputil::ReadDataSourceFile(path); });
        std::string expected =
            "Error in the data-source configuration " + path + " at line " + std::to_string(c.line) + ": ";
        EXPECT_EQ(message.rfind(expected, 0), 0u) << message;
        EXPECT_NE(message.find(c.fault), std::string::npos) << message;
        EXPECT_EQ(message.find("hidden-pw"), std::string::npos) << message;
    }
}

TEST(DataSourceFile, APasswordFileReadableByOthersIsRefused) {
    const char* const noPassword =
        "<DataSources default=\"A\"><DataSource name=\"A\" engine=\"local\"><Server folder=\"s\"/>"
        "<Database>d</Database><AdminUser name=\"QuillexAdmin\"/></DataSource></DataSources>";
    struct Case {
        const char* content;
        unsigned mode;
        bool refused;
    };
    const Case cases[] = {
        {kValid, 0600, false}, {kValid, 0400, false}, {kValid, 0640, true},
        {kValid, 0604, true},  {kValid, 0620, true},  {kValid, 0602, true},
        {kValid, 0622, true},  {kValid, 0601, true},  {noPassword, 0644, false},
    };
    for (const Case& c : cases) {
        dbutest::TempFolder temp;
        std::string path = temp.Write("DataSources.xml", c.content, c.mode);
        std::string message = ThrownMessage([&] { apputil::ReadDataSourceFile(path); });
        if (c.refused) {
            EXPECT_EQ(message, "The data-source configuration " + path +
                                   " holds passwords and other users have access to it. Allow only its owner to read "
                                   "and write it (chmod 600 " +
                                   path + ").")
                << std::oct << c.mode;
        } else {
            EXPECT_EQ(message, "no exception") << std::oct << c.mode;
        }
    }
}

TEST(DataSourceFile, TheFirstExistingPlaceIsRead) {
    dbutest::TempFolder temp;
    std::string second = temp.Write("etc/DataSources.xml", kValid);
    DataSourceCatalog catalog = apputil::ReadDataSourceFile(std::vector{temp / "user/DataSources.xml", second});
    EXPECT_EQ(catalog.path, second);

    std::string message = ThrownMessage([&] {
        apputil::ReadDataSourceFile(std::vector{temp / "a/DataSources.xml", temp / "b/DataSources.xml"});
    });
    EXPECT_EQ(message, "No data-source configuration was found (looked for " + (temp / "a/DataSources.xml") + " or " +
                           (temp / "b/DataSources.xml") + ").");
}

TEST(DataSourceFile, UsualPlacesFollowTheUserConfigFolder) {
    dbutest::ScopedEnv env("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(apputil::GetDataSourceFileCandidates(),
              (std::vector<std::string>{"/cfg/Orvane/DataSources.xml", "/etc/Orvane/DataSources.xml"}));
}

}  // namespace

TEST(DataSourceFile, AFifoIsRefusedWithoutWaiting) {
    dbutest::TempFolder temp;
    std::string fifo = temp / "DataSources.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ThrownMessage([&] { apputil::ReadDataSourceFile(fifo); }),
              "The data-source configuration " + fifo + " is not a regular file.");
}

TEST(DataSourceFile, AFileLargerThan16MiBIsRefusedBeforeReading) {
    constexpr off_t kLimit = 16LL * 1024 * 1024;
    dbutest::TempFolder temp;
    // Sparse: nothing is written, and a refused file is never read.
    std::string huge = temp.Write("huge/DataSources.xml", kValid);
    ASSERT_EQ(::truncate(huge.c_str(), kLimit + 1), 0);
    EXPECT_EQ(ThrownMessage([&] { apputil::ReadDataSourceFile(huge); }),
              "The data-source configuration " + huge + " is larger than the limit of 16 MiB.");

    // At the limit it is read: what is wrong with it is its content.
    std::string atLimit = temp.Write("limit/DataSources.xml", kValid);
    ASSERT_EQ(::truncate(atLimit.c_str(), kLimit), 0);
    std::string message = ThrownMessage([&] { apputil::ReadDataSourceFile(atLimit); });
    // the zero bytes after the root element
    EXPECT_EQ(message, "Error in the data-source configuration " + atLimit +
                           " at line 17: the XML is malformed (not well-formed (invalid token)).");
}

TEST(DataSourceFile, ALocalServerInTheDataServerFolderIsRefused) {
    dbutest::TempFolder temp;
    const std::string data = temp / "data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    const std::string cases[] = {data + "/Orvane/DataServer", data + "/Orvane/DataServer/inner",
                                 data + "/Orvane/./DataServer/"};
    for (const std::string& folder : cases) {
        std::string path =
            temp.Write("DataSources.xml",
                       "<DataSources default=\"A\"><DataSource name=\"A\" engine=\"local\">\n<Server folder=\"" +
                           folder + "\"/><Database>d</Database></DataSource></DataSources>");
        std::string message = ThrownMessage([&] { apputil::ReadDataSourceFile(path); });
        EXPECT_NE(message.find("at line 2: the local server's \"folder\""), std::string::npos) << message;
        EXPECT_NE(message.find("is in the DataServer folder, which every upgrade empties"), std::string::npos)
            << message;
    }
    std::string beside = temp.Write(
        "DataSources.xml", "<DataSources default=\"A\"><DataSource name=\"A\" engine=\"local\"><Server folder=\"" +
                               data + "/Orvane/DataServerOld\"/><Database>d</Database></DataSource></DataSources>");
    EXPECT_EQ(ThrownMessage([&] { apputil::ReadDataSourceFile(beside); }), "no exception");
    ::unsetenv("XDG_DATA_HOME");
}
