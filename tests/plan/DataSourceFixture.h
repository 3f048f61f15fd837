#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

// Writes a data-source configuration (mode 0600) into a temporary XDG_CONFIG_HOME before
// the first test of the program, and removes it after the last. The configuration is read
// once per process, so one program holds one configuration.
class DataSourceFixture : public ::testing::Environment {
public:
    explicit DataSourceFixture(std::string xml) : m_xml(std::move(xml)) {}

    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "dbu-plan-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        const std::filesystem::path folder = m_root / "Orvane";
        std::filesystem::create_directories(folder);
        const std::filesystem::path file = folder / "DataSources.xml";
        std::ofstream(file, std::ios::binary) << m_xml;
        std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        ::setenv("XDG_CONFIG_HOME", m_root.c_str(), 1);
    }

    void TearDown() override {
        std::error_code ignored;
        if (!m_root.empty()) std::filesystem::remove_all(m_root, ignored);
    }

private:
    std::string m_xml;
    std::filesystem::path m_root;
};

// A data source whose logins are given as the XML attributes of each element.
inline std::string DataSourceXml(const std::string& admin, const std::string& standard, const std::string& dataMining,
                                 const std::string& sqlAdmin) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<DataSources default=\"Quillex\">\n"
           "  <DataSource name=\"Quillex\" engine=\"local\">\n"
           "    <Server folder=\"LocalServer\"/>\n"
           "    <Database>Quillex</Database>\n"
           "    <AdminUser " +
           admin +
           "/>\n"
           "    <StandardUser " +
           standard +
           "/>\n"
           "    <DataMiningUser " +
           dataMining +
           "/>\n"
           "    <SQLAdmin " +
           sqlAdmin +
           "/>\n"
           "  </DataSource>\n"
           "</DataSources>\n";
}
