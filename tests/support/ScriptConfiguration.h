#pragma once

#include <string>
#include <vector>

// The data-source configuration that the scripts' placeholders are expanded from, for the
// test programs that need no names of their own: logins named after this process (a SQL
// Server is shared by many runs) with passwords that a password policy accepts.
namespace dbutest {

struct ScriptLogins {
    std::string admin, adminPassword;
    std::string standard, standardPassword;
    std::string dataMining, dataMiningPassword;
    std::string sqlAdmin, sqlAdminPassword;
};

// Every placeholder of the program and the data-source configuration, as scripts write them.
inline const std::vector<std::string> kPlaceholders = {"$database",
                                                       "$$YEAR$$",
                                                       "$APPUSERPwd$",
                                                       "$APPUSER$",
                                                       "$OrvaneAdminPwd$",
                                                       "$OrvaneAdmin$",
                                                       "$OrvaneDMUser$",
                                                       "$OrvaneDMUserPassword$",
                                                       "$SQLAdmin$",
                                                       "$DefaultAppUserPassword$",
                                                       "$DefaultAppUserHash$",
                                                       "$DefaultAppUserSalt$"};

const ScriptLogins& TestLogins();
std::string TestDataSourceXml();

}  // namespace dbutest
