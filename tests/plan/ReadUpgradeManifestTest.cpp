#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "interfaces/apputil/apputil.h"
#include "tests/plan/PlanTestApp.h"

namespace {

using Entries = std::vector<std::string>;

struct Plan {
    Entries entries;
    UINT earliestBuild = 0;
    std::string earliestVersion;
    UINT lastSelectedBuild = 0;
};

struct Options {
    bool scriptForHosting = false;
    bool noGrant = false;
};

Plan ReadPlan(const char* manifest, UINT dbBuild, Options options = {}) {
    PlanTestApp app;
    app.m_strUpgradePath = ManifestFixture(manifest).c_str();
    app.m_strDatabaseName = "Qx";
    app.m_bScriptForHosting = options.scriptForHosting ? 1 : 0;
    app.m_bNoGrant = options.noGrant;
    app.m_nLastSelectedBuild = 77;  // overwritten on entry
    CStringArray statements;
    UINT earliestBuild = 0;
    CString earliestVersion("untouched");
    Plan plan;
    try {
        app.ReadUpgradeManifest(statements, dbBuild, earliestBuild, earliestVersion);
    } catch (apputil::Exception* e) {
        ADD_FAILURE() << e->GetMessage().GetString();
        e->Delete();
    }
    for (const CString& entry : statements) plan.entries.push_back(entry.str());
    plan.earliestBuild = earliestBuild;
    plan.earliestVersion = earliestVersion.str();
    plan.lastSelectedBuild = app.m_nLastSelectedBuild;
    return plan;
}

// The message of the exception the reader raises; empty when it raises none.
std::string FailureOf(const std::string& path, UINT dbBuild) {
    PlanTestApp app;
    app.m_strUpgradePath = path.c_str();
    CStringArray statements;
    UINT earliestBuild = 0;
    CString earliestVersion;
    try {
        app.ReadUpgradeManifest(statements, dbBuild, earliestBuild, earliestVersion);
    } catch (apputil::Exception* e) {
        std::string message = e->GetMessage().str();
        e->Delete();
        return message;
    }
    return {};
}

// Each fixture script is "PRINT 'script N first $$YEAR$$'", GO, "PRINT 'script N second'";
// script 156 is left out of the program, so it loads as the empty text.
Entries ScriptBatches(const std::vector<int>& ids) {
    Entries batches;
    for (int id : ids) {
        if (id == 156) {
            batches.push_back("");
            continue;
        }
        batches.push_back("PRINT 'script " + std::to_string(id) + " first 2024'\r\n");
        batches.push_back("\r\nPRINT 'script " + std::to_string(id) + " second'\r\n");
    }
    return batches;
}

const std::vector<int> kEveryScript = {133, 134, 132, 139, 135, 137, 138, 141, 153,
                                       143, 154, 144, 145, 146, 142, 155, 156, 136};

Entries Joined(Entries first, const Entries& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

const std::string kStep2401 = "USE [Qx]\nGO\nUPDATE A SET y = '{{DATABASE}}'";

struct SelectionCase {
    const char* name;
    UINT dbBuild;
    Entries manifestEntries;
    UINT lastSelectedBuild;
};

void PrintTo(const SelectionCase& c, std::ostream* os) {
    *os << c.name;
}

class ManifestSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(ManifestSelection, TakesTheBuildsAboveTheDatabase) {
    const SelectionCase& c = GetParam();
    const Plan plan = ReadPlan("basic.xml", c.dbBuild);
    const Entries expected =
        c.manifestEntries.empty() ? Entries{} : Joined(c.manifestEntries, ScriptBatches(kEveryScript));
    EXPECT_EQ(plan.entries, expected);
    EXPECT_EQ(plan.lastSelectedBuild, c.lastSelectedBuild);
    EXPECT_EQ(plan.earliestBuild, 2300u);
    EXPECT_EQ(plan.earliestVersion, "23.0");
}

INSTANTIATE_TEST_SUITE_P(
    Builds, ManifestSelection,
    ::testing::Values(SelectionCase{"Zero",
                                    0,
                                    {"UPDATE A SET x = 2300", "UPDATE A SET x = 2301", "  UPDATE A SET x = 2400  ",
                                     "**NO_TRANSACTION**", kStep2401},
                                    2401},
                      SelectionCase{
                          "AtTheLowest",
                          2300,
                          {"UPDATE A SET x = 2301", "  UPDATE A SET x = 2400  ", "**NO_TRANSACTION**", kStep2401},
                          2401},
                      SelectionCase{"OneBelowTheHighest", 2400, {kStep2401}, 2401},
                      SelectionCase{"AtTheHighest", 2401, {}, 2401}, SelectionCase{"AboveTheHighest", 5000, {}, 5000}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

struct ScriptSetCase {
    const char* name;
    Options options;
    std::vector<int> ids;
};

void PrintTo(const ScriptSetCase& c, std::ostream* os) {
    *os << c.name;
}

class EmbeddedScriptSets : public ::testing::TestWithParam<ScriptSetCase> {};

TEST_P(EmbeddedScriptSets, FollowTheStatementsInTheirOrder) {
    const ScriptSetCase& c = GetParam();
    EXPECT_EQ(ReadPlan("basic.xml", 2400, c.options).entries, Joined({kStep2401}, ScriptBatches(c.ids)));
}

const std::vector<int> kHostedScripts = {133, 134, 132, 139, 135, 137, 138, 141, 143, 144, 145, 146, 155};

INSTANTIATE_TEST_SUITE_P(Choices, EmbeddedScriptSets,
                         ::testing::Values(ScriptSetCase{"Default", {false, false}, kEveryScript},
                                           ScriptSetCase{"ScriptForHosting", {true, false}, kHostedScripts},
                                           ScriptSetCase{"NoGrant",
                                                         {false, true},
                                                         {133, 134, 132, 139, 135, 137, 138, 141, 153, 143, 154, 144,
                                                          145, 146, 142, 155, 156}},
                                           ScriptSetCase{"ScriptForHostingAndNoGrant", {true, true}, kHostedScripts}),
                         [](const ::testing::TestParamInfo<ScriptSetCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ReadUpgradeManifest, KeepsDocumentOrderAndTheFirstOfEqualEarliestBuilds) {
    const Plan plan = ReadPlan("out_of_order.xml", 2401);
    EXPECT_EQ(plan.entries, Joined({"step 2405", "step 2410", "step 2402"}, ScriptBatches(kEveryScript)));
    EXPECT_EQ(plan.lastSelectedBuild, 2402u);
    EXPECT_EQ(plan.earliestBuild, 2401u);
    EXPECT_EQ(plan.earliestVersion, "24.0");
}

TEST(ReadUpgradeManifest, ReadsBuildsAsUnsignedLeadingNumbers) {
    // "" and "abc" are build 0, "  12x" is 12, "-1" has all bits set.
    const Plan plan = ReadPlan("odd_builds.xml", 5);
    EXPECT_EQ(plan.entries, Joined({"twelve", "all bits set"}, ScriptBatches(kEveryScript)));
    EXPECT_EQ(plan.lastSelectedBuild, UINT32_MAX);
    EXPECT_EQ(plan.earliestBuild, 0u);
    EXPECT_EQ(plan.earliestVersion, "first");
}

TEST(ReadUpgradeManifest, WithoutBuildsLeavesTheEarliestAtAllBitsAndTheVersionUntouched) {
    const Plan plan = ReadPlan("no_builds.xml", 2400);
    EXPECT_TRUE(plan.entries.empty());
    EXPECT_EQ(plan.earliestBuild, UINT32_MAX);
    EXPECT_EQ(plan.earliestVersion, "untouched");
    EXPECT_EQ(plan.lastSelectedBuild, 2400u);
}

TEST(ReadUpgradeManifest, SelectedBuildsWithoutSqlMoveTheLastBuildButAddNoScripts) {
    const Plan plan = ReadPlan("selected_without_sql.xml", 2400);
    EXPECT_TRUE(plan.entries.empty());
    EXPECT_EQ(plan.lastSelectedBuild, 2402u);
}

TEST(ReadUpgradeManifest, LeavesTheChildrenOfUnselectedBuildsUnread) {
    const Plan plan = ReadPlan("wrong_sql_node.xml", 2400);
    EXPECT_TRUE(plan.entries.empty());
    EXPECT_EQ(plan.earliestBuild, 2300u);
}

struct FailureCase {
    const char* name;
    const char* manifest;
    UINT dbBuild;
    std::string message;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ManifestFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ManifestFailure, NamesTheExpectedNode) {
    const FailureCase& c = GetParam();
    EXPECT_EQ(FailureOf(ManifestFixture(c.manifest), c.dbBuild), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    WrongNames, ManifestFailure,
    ::testing::Values(
        FailureCase{"TopLevel", "wrong_version_node.xml", 0, "Expected 'DatabaseVersion' node."},
        FailureCase{"TopLevelBelowEveryBuild", "wrong_version_node.xml", 9999, "Expected 'DatabaseVersion' node."},
        FailureCase{"BuildLevel", "wrong_build_node.xml", 0, "Expected 'DatabaseBuild' node."},
        FailureCase{"BuildLevelOfAnOldBuild", "wrong_build_node.xml", 9999, "Expected 'DatabaseBuild' node."},
        FailureCase{"SqlLevelOfASelectedBuild", "wrong_sql_node.xml", 2300, "Expected 'SQL' node."}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(ReadUpgradeManifest, AMissingFileIsNamedWithTheReason) {
    const std::string path = ManifestFixture("no-such-manifest.xml");
    const std::string message = FailureOf(path, 0);
    const std::string head = "Unable to open file '" + path + "'\n";
    ASSERT_EQ(message.substr(0, head.size()), head);
    EXPECT_GT(message.size(), head.size());
}

TEST(ReadUpgradeManifest, AMalformedFileIsNamedWithTheParserError) {
    const std::string path = ManifestFixture("malformed.xml");
    const std::string message = FailureOf(path, 0);
    const std::string head = "Unable to open file '" + path + "'\n";
    ASSERT_EQ(message.substr(0, head.size()), head);
    EXPECT_GT(message.size(), head.size());
}

TEST(ReadUpgradeManifest, ExpandsTheSqlOfTheManifest) {
    EXPECT_EQ(ReadPlan("placeholders.xml", 2400).entries,
              Joined({"SELECT 2024", "ALTER LOGIN [appadm] WITH PASSWORD = 'pwappadm'"}, ScriptBatches(kEveryScript)));
}

}  // namespace
