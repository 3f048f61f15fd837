// The default application user's three placeholders, replaced after the nine of the
// program and the logins, from the DefaultAppUser element of the data source.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "interfaces/apputil/apputil.h"
#include "tests/plan/DataSourceFixture.h"
#include "tests/plan/PlanTestApp.h"

namespace {

// The standard user's password holds a later placeholder, to show the order.
const auto* const kConfiguration = ::testing::AddGlobalTestEnvironment(new DataSourceFixture(
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<DataSources default=\"Quillex\">\n"
    "  <DataSource name=\"Quillex\" engine=\"local\">\n"
    "    <Server folder=\"LocalServer\"/>\n"
    "    <Database>Quillex</Database>\n"
    "    <StandardUser name=\"std\" password=\"pw$DefaultAppUserSalt$\"/>\n"
    "    <DefaultAppUser password=\"0102030405060708090A0B0C0D\" hash=\"a1a2a3a4a5a6a7a8a9aaabacad\" salt=\"-77\"/>\n"
    "  </DataSource>\n"
    "</DataSources>\n"));

struct Case {
    const char* name;
    bool generateScript;
    std::string text;
    std::string expected;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class DefaultAppUserPlaceholders : public ::testing::TestWithParam<Case> {};

TEST_P(DefaultAppUserPlaceholders, AreReplacedLast) {
    PlanTestApp app;
    app.m_strDatabaseName = "Quillex";
    app.m_bGenerateScript = GetParam().generateScript;
    CString text(GetParam().text);
    app.ExpandPlaceholders(text);
    EXPECT_EQ(text.str(), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, DefaultAppUserPlaceholders, ::testing::Values(
    Case{"AsTheSecurityProcedureWritesThem", false,
         "0x$DefaultAppUserPassword$, 0x$DefaultAppUserHash$, N'$DefaultAppUserSalt$'",
         "0x0102030405060708090A0B0C0D, 0xa1a2a3a4a5a6a7a8a9aaabacad, N'-77'"},
    Case{"AfterTheLogins", false, "'$APPUSERPwd$'", "'pw-77'"},
    Case{"AlsoInAGeneratedScript", true, "[$database] $DefaultAppUserSalt$", "[$database] -77"},
    Case{"OtherLetterCasesStay", false, "$defaultappusersalt$ $DefaultAppUserSALT$", "$defaultappusersalt$ $DefaultAppUserSALT$"}
), [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
