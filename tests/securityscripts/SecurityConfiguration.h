#pragma once

#include <string>

namespace sectest {

// The values every security test configures, and the data source that holds them.
inline constexpr const char* kDatabase = "Quillex";
inline constexpr const char* kAdmin = "QuillexAdmin";
inline constexpr const char* kAdminPassword = "Adm1n-pw";
inline constexpr const char* kStandardUser = "QuillexUser";
inline constexpr const char* kStandardPassword = "Std-pw 1";
inline constexpr const char* kDataMiningUser = "QuillexDM";
inline constexpr const char* kDataMiningPassword = "Dm-pw 2";
inline constexpr const char* kSqlAdmin = "QuillexSA";
inline constexpr const char* kAppUserPassword = "0102030405060708090A0B0C0D";
inline constexpr const char* kAppUserHash = "a1a2a3a4a5a6a7a8a9aaabacad";
inline constexpr const char* kAppUserSalt = "-1234567";

inline std::string SecurityDataSourceXml(const std::string& serverFolder) {
    return std::string(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<DataSources default=\"Quillex\">\n"
               "  <DataSource name=\"Quillex\" engine=\"local\">\n"
               "    <Server folder=\"") +
           serverFolder +
           "\"/>\n"
           "    <Database>" +
           kDatabase +
           "</Database>\n"
           "    <AdminUser name=\"" +
           kAdmin + "\" password=\"" + kAdminPassword +
           "\"/>\n"
           "    <StandardUser name=\"" +
           kStandardUser + "\" password=\"" + kStandardPassword +
           "\"/>\n"
           "    <DataMiningUser name=\"" +
           kDataMiningUser + "\" password=\"" + kDataMiningPassword +
           "\"/>\n"
           "    <SQLAdmin name=\"" +
           kSqlAdmin +
           "\"/>\n"
           "    <DefaultAppUser password=\"" +
           kAppUserPassword + "\" hash=\"" + kAppUserHash + "\" salt=\"" + kAppUserSalt +
           "\"/>\n"
           "  </DataSource>\n"
           "</DataSources>\n";
}

}  // namespace sectest
