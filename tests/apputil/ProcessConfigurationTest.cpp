#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "interfaces/apputil/apputil.h"
#include "interfaces/prodinfo/prodinfo.h"
#include "libs/apputil/ConnectionText.h"
#include "tests/platform/TempFolder.h"

// These tests see the process's own configuration: the file is written and the folders are
// pointed at it before the first test runs, and stay so for the whole program.
namespace {

const char* const kDataSources = R"(<?xml version="1.0" encoding="utf-8"?>
<DataSources default="Quillex">
  <DataSource name="Quillex" engine="local">
    <Server folder="LocalServer"/>
    <Database>Quillex</Database>
    <AdminUser name="QuillexAdmin" password="adm}in;pw"/>
    <StandardUser name="QuillexUser" password="user-pw"/>
    <DataMiningUser name="QuillexDM" password="dm-pw"/>
    <SQLAdmin name="sa"/>
  </DataSource>
  <DataSource name="Live" engine="odbc">
    <Server driver="FreeTDS" host="db1.example" port="1433" instance="" encrypt="yes" trustServerCertificate="no" loginTimeout="15"/>
    <Database>QuillexLive</Database>
  </DataSource>
</DataSources>
)";

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        m_config.Write("Orvane/DataSources.xml", kDataSources);
        ::setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_data / "share").c_str(), 1);
    }
    static const std::string& Config() { return s_instance->m_config.Path(); }
    static const std::string& Data() { return s_instance->m_data.Path(); }
    static Environment* s_instance;

private:
    dbutest::TempFolder m_config;
    dbutest::TempFolder m_data;
};
Environment* Environment::s_instance = nullptr;

[[maybe_unused]] const auto* g_environment = [] {
    Environment::s_instance = new Environment;
    return ::testing::AddGlobalTestEnvironment(Environment::s_instance);
}();

// The only test that calls Instance with a name, and it runs first: start-up's call.
TEST(CDataSourceXML, StartUpsNameAndItsGetters) {
    apputil::CDataSourceXML& live = apputil::CDataSourceXML::Instance("Live");
    EXPECT_STREQ(live.GetDatabase(), "QuillexLive");
    EXPECT_EQ(&apputil::CDataSourceXML::Instance(""), &live);
    EXPECT_EQ(&apputil::CDataSourceXML::Instance(nullptr), &live);

    const apputil::CDataSourceXML& local = apputil::CDataSourceXML::Instance("Quillex");
    EXPECT_STREQ(local.GetDatabase(), "Quillex");
    EXPECT_STREQ(local.GetAdminUserName(), "QuillexAdmin");
    EXPECT_STREQ(local.GetAdminUserPassword(), "adm}in;pw");
    EXPECT_STREQ(local.GetStandardUserName(), "QuillexUser");
    EXPECT_STREQ(local.GetStandardUserPassword(), "user-pw");
    EXPECT_STREQ(local.GetDataMiningUserName(), "QuillexDM");
    EXPECT_STREQ(local.GetDataMiningUserPassword(), "dm-pw");
    EXPECT_STREQ(local.GetSQLAdminUserName(), "sa");
}

TEST(CConnectionDetails, LocalTextCarriesTheLoginAndTheServerFolder) {
    apputil::CConnectionDetails details("Quillex", "QuillexAdmin", "adm}in;pw", false);
    apputil::CConnectionDetails copy;
    copy = details;
    apputil::ConnectionTextFields fields = apputil::ParseConnectionText(copy.GetConnectionString().str());
    apputil::ConnectionTextFields expected{
        {"Engine", "local"},
        {"DataSource", "Quillex"},
        {"Database", "Quillex"},
        {"UID", "QuillexAdmin"},
        {"PWD", "adm}in;pw"},
        {"Trusted_Connection", "no"},
        {"ServerFolder", Environment::Config() + "/Orvane/LocalServer"},
    };
    EXPECT_EQ(fields, expected);
    EXPECT_STREQ(details.GetDatabase(), "Quillex");
}

TEST(CConnectionDetails, OdbcTextCarriesTheServerAndIntegratedLogin) {
    apputil::CConnectionDetails details("live", "", "", true);
    apputil::ConnectionTextFields fields = apputil::ParseConnectionText(details.GetConnectionString().str());
    apputil::ConnectionTextFields expected{
        {"Engine", "odbc"},
        {"DataSource", "Live"},
        {"Database", "QuillexLive"},
        {"UID", ""},
        {"PWD", ""},
        {"Trusted_Connection", "yes"},
        {"Driver", "FreeTDS"},
        {"Server", "db1.example"},
        {"Port", "1433"},
        {"Instance", ""},
        {"Encrypt", "yes"},
        {"TrustServerCertificate", "no"},
        {"LoginTimeout", "15"},
    };
    EXPECT_EQ(fields, expected);
    EXPECT_STREQ(details.GetDatabase(), "QuillexLive");
}

TEST(CConnectionDetails, AnUnknownDataSourceIsAnErrorWithoutThePassword) {
    apputil::CConnectionDetails details("Nowhere", "sa", "top-secret", false);
    try {
        details.GetConnectionString();
        FAIL() << "no exception";
    } catch (apputil::Exception* e) {
        std::string message = e->GetMessage().str();
        e->Delete();
        EXPECT_NE(message.find("\"Nowhere\" is not defined"), std::string::npos) << message;
        EXPECT_EQ(message.find("top-secret"), std::string::npos) << message;
    }
}

TEST(ProductInfo, BuildNumberAndDataFileDir) {
    EXPECT_EQ(BuildNumber::GetBuildNumber(), DBU_EXPECTED_BUILD_NUMBER);
    EXPECT_EQ(GetDataFileDir(nullptr).str(), Environment::Data() + "/share/Orvane");
    std::string settings = Environment::Config() + "/Kelvanor/Quillex.conf";
    const char* blankSetting = "DataFileDir=   \n";
    std::filesystem::create_directories(Environment::Config() + "/Kelvanor");
    std::ofstream(settings) << blankSetting;
    EXPECT_EQ(GetDataFileDir(nullptr).str(), Environment::Data() + "/share/Orvane");  // blank: the default
    std::ofstream(settings) << "DataFileDir= /srv/orvane data \n";
    EXPECT_STREQ(GetDataFileDir(nullptr), "/srv/orvane data");
    std::filesystem::remove(settings);
}

}  // namespace
