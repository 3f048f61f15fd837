#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "interfaces/apputil/apputil.h"
#include "tests/plan/PlanTestApp.h"

namespace {

struct ExpandCase {
    const char* name;
    std::string databaseName;
    bool generateScript;
    std::string text;
    std::string expected;
};

void PrintTo(const ExpandCase& c, std::ostream* os) {
    *os << c.name;
}

class ExpandTable : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandTable, ReplacesInOrder) {
    const ExpandCase& c = GetParam();
    PlanTestApp app;
    app.m_strDatabaseName = c.databaseName.c_str();
    app.m_bGenerateScript = c.generateScript;
    CString text(c.text);
    try {
        app.ExpandPlaceholders(text);
    } catch (apputil::Exception* e) {
        ADD_FAILURE() << e->GetMessage().GetString();
        e->Delete();
    }
    EXPECT_EQ(text.str(), c.expected);
}

// The configuration: AdminUser adm/admpw, StandardUser app$OrvaneAdmin$/pw$APPUSER$,
// DataMiningUser dm$APPUSER$/dmpw, SQLAdmin sa.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, ExpandTable, ::testing::Values(
    ExpandCase{"Database", "Qx", false, "USE [$database]", "USE [Qx]"},
    ExpandCase{"DatabaseAsAPrefix", "Qx", false, "$databases $database_1", "Qxs Qx_1"},
    ExpandCase{"OtherLetterCasesStay", "Qx", false, "$DATABASE $Database $$year$$ $appuser$ $sqladmin$",
               "$DATABASE $Database $$year$$ $appuser$ $sqladmin$"},
    ExpandCase{"Year", "Qx", false, "nYear = $$YEAR$$", "nYear = 2024"},
    ExpandCase{"DatabaseNameHoldingTheYear", "Db$$YEAR$$", false, "[$database]", "[Db2024]"},
    ExpandCase{"GeneratingAScriptKeepsTheDatabase", "Qx", true, "USE [$database] $$YEAR$$ $SQLAdmin$",
               "USE [$database] 2024 sa"},
    ExpandCase{"ValueHoldingLaterPlaceholdersIsExpandedAgain", "Qx", false, "'$APPUSERPwd$' [$APPUSER$]",
               "'pwappadm' [appadm]"},
    ExpandCase{"ValueHoldingAnEarlierPlaceholderStays", "Qx", false, "[$OrvaneDMUser$]", "[dm$APPUSER$]"},
    ExpandCase{"NoPlaceholderIsAPrefixOfAnother", "Qx", false,
               "$OrvaneAdminPwd$ $OrvaneAdmin$ $OrvaneDMUserPassword$ $OrvaneDMUser$",
               "admpw adm dmpw dm$APPUSER$"},
    ExpandCase{"MacrosAndMarkersStay", "Qx", false, "{{DATABASE}} **NO_TRANSACTION** $ $$ $X$",
               "{{DATABASE}} **NO_TRANSACTION** $ $$ $X$"},
    ExpandCase{"EveryOccurrence", "Qx", false, "$SQLAdmin$$SQLAdmin$ $SQLAdmin$", "sasa sa"}
), [](const ::testing::TestParamInfo<ExpandCase>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
