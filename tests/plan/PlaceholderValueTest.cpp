#include "plan/PlaceholderValue.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "interfaces/apputil/apputil.h"
#include "tests/plan/DataSourceFixture.h"
#include "tests/plan/PlanTestApp.h"

namespace {

// Every login value holds a character that SQL text cannot carry.
const auto* const kConfiguration = ::testing::AddGlobalTestEnvironment(
    new DataSourceFixture(DataSourceXml("name=\"adm'in\" password=\"pw&quot;x\"", "name=\"std[1]\" password=\"p\\w\"",
                                        "name=\"dm{{x\" password=\"dm]pw\"", "name=\"s&#9;a\"")));

struct ValueCase {
    const char* name;
    std::string value;
    bool allowed;
};

void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

class PlaceholderValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(PlaceholderValues, AreCheckedForWhatSqlTextCannotCarry) {
    EXPECT_EQ(IsAllowedPlaceholderValue(CString(GetParam().value)), GetParam().allowed);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Values, PlaceholderValues, ::testing::Values(
    ValueCase{"Empty", "", true},
    ValueCase{"Plain", "Quillex_User-1", true},
    ValueCase{"Punctuation", "p@ss w0rd!$%&*()=+;:,.<>/?|`~", true},
    ValueCase{"SingleBraces", "{a}b{c}}", true},
    ValueCase{"BytesAbove127", "caf\xC3\xA9", true},
    ValueCase{"Apostrophe", "o'brien", false},
    ValueCase{"DoubleQuote", "say\"", false},
    ValueCase{"OpeningBracket", "a[b", false},
    ValueCase{"ClosingBracket", "a]b", false},
    ValueCase{"Backslash", "a\\nb", false},
    ValueCase{"MacroStart", "a{{b", false},
    ValueCase{"Tab", "a\tb", false},
    ValueCase{"LineFeed", "a\nb", false},
    ValueCase{"CarriageReturn", "a\r", false},
    ValueCase{"Escape", "\x1b", false},
    ValueCase{"Delete", "a\x7f", false}
), [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });
// clang-format on

// The message of the exception raised while expanding text; empty when none is raised.
std::string ExpansionFailure(CString& text, bool generateScript = false) {
    PlanTestApp app;
    app.m_strDatabaseName = "Q]x";
    app.m_bGenerateScript = generateScript;
    try {
        app.ExpandPlaceholders(text);
    } catch (apputil::Exception* e) {
        std::string message = e->GetMessage().str();
        e->Delete();
        return message;
    }
    return {};
}

struct RefusalCase {
    const char* name;
    const char* text;
    const char* setting;
    const char* value;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedValues : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedValues, NameTheSettingButNotTheValue) {
    const RefusalCase& c = GetParam();
    CString text(c.text);
    const std::string message = ExpansionFailure(text);
    EXPECT_NE(message.find(std::string("'") + c.setting + "'"), std::string::npos) << message;
    EXPECT_EQ(message.find(c.value), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RefusedValues,
    ::testing::Values(RefusalCase{"Database", "USE [$database]", "Database", "Q]x"},
                      RefusalCase{"StandardUserPassword", "'$APPUSERPwd$'", "StandardUser password", "p\\w"},
                      RefusalCase{"StandardUserName", "[$APPUSER$]", "StandardUser name", "std[1]"},
                      RefusalCase{"AdminUserPassword", "'$OrvaneAdminPwd$'", "AdminUser password", "pw\"x"},
                      RefusalCase{"AdminUserName", "[$OrvaneAdmin$]", "AdminUser name", "adm'in"},
                      RefusalCase{"DataMiningUserName", "[$OrvaneDMUser$]", "DataMiningUser name", "dm{{x"},
                      RefusalCase{"DataMiningUserPassword", "'$OrvaneDMUserPassword$'", "DataMiningUser password",
                                  "dm]pw"},
                      RefusalCase{"SQLAdminName", "[$SQLAdmin$]", "SQLAdmin name", "s\ta"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(ExpandPlaceholders, RefusesWithAMessageThatSaysWhatToChange) {
    CString text("ALTER LOGIN [$APPUSER$]");
    EXPECT_EQ(ExpansionFailure(text),
              "The data-source setting 'StandardUser name' holds a character that cannot be used in it: an "
              "apostrophe, a double quote, a square bracket, \"{{\", a backslash or a control character.\n"
              "Change the setting in DataSources.xml.");
}

TEST(ExpandPlaceholders, ChecksOnlyTheValuesItInserts) {
    CString text("UPDATE T SET nYear = $$YEAR$$ -- $database stays when generating");
    EXPECT_EQ(ExpansionFailure(text, true), "");
    EXPECT_EQ(text.str(), "UPDATE T SET nYear = 2024 -- $database stays when generating");
}

TEST(ReadUpgradeManifest, RefusesAnUnsafeValueInTheManifestSql) {
    PlanTestApp app;
    app.m_strUpgradePath = ManifestFixture("placeholders.xml").c_str();
    CStringArray statements;
    UINT earliestBuild = 0;
    CString earliestVersion;
    std::string message;
    try {
        app.ReadUpgradeManifest(statements, 2400, earliestBuild, earliestVersion);
    } catch (apputil::Exception* e) {
        message = e->GetMessage().str();
        e->Delete();
    }
    EXPECT_NE(message.find("'StandardUser password'"), std::string::npos) << message;
}

}  // namespace
