#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/contract/CaseFile.h"

namespace {

TEST(CaseFile, ReadsStepsFlagsRowsMessagesAndErrors) {
    const auto cases = contract::ParseCases(
        "# a comment\n"
        "=== first case\n"
        "@flags local-only unchecked\n"
        "SELECT 1\n"
        "SELECT 'a', NULL\n"
        ">>> rows\n"
        "1\n"
        ">>> rows\n"
        "a\tNULL\n"
        "---\r\n"
        "PRINT 'x' RAISERROR('y', 16, 1)\r\n"
        ">>> messages\r\n"
        "x\r\n"
        ">>> error 50000\r\n"
        "y\r\n"
        "\n"
        "=== second\n"
        "CREATE TABLE T (n int)\n"
        ">>> ok\n",
        "sample");
    ASSERT_EQ(cases.size(), 2u);
    const auto& first = cases[0];
    EXPECT_EQ(first.name, "first case");
    EXPECT_TRUE(first.localOnly && first.unchecked);
    ASSERT_EQ(first.steps.size(), 2u);
    EXPECT_EQ(first.steps[0].batch, "SELECT 1\nSELECT 'a', NULL");
    EXPECT_EQ(first.steps[0].resultSets, (std::vector<contract::Rows>{{{"1"}}, {{"a", "NULL"}}}));
    EXPECT_FALSE(first.steps[0].messages);
    EXPECT_EQ(first.steps[1].messages, (std::vector<std::string>{"x"}));
    EXPECT_EQ(first.steps[1].errorNumber, 50000);
    EXPECT_EQ(first.steps[1].errorText, "y");
    EXPECT_FALSE(cases[1].localOnly || cases[1].unchecked);
    EXPECT_TRUE(cases[1].steps[0].resultSets.empty());
}

TEST(CaseFile, MalformedFilesNameTheLineAndTheFault) {
    struct Bad {
        const char* text;
        const char* error;
    };
    const Bad bad[] = {
        {"SELECT 1\n>>> ok\n", "bad.cases:1: a case starts with '=== <name>'"},
        {"===\nSELECT 1\n>>> ok\n", "bad.cases:1: the case has no name"},
        {"=== a\n@flags quick\nSELECT 1\n>>> ok\n", "bad.cases:2: unknown flag 'quick' (local-only, unchecked)"},
        {"=== a\nSELECT 1\n---\nSELECT 2\n>>> ok\n", "bad.cases:2: the step has no '>>>' expectation"},
        {"=== a\n>>> ok\n", "bad.cases:2: the step has no batch"},
        {"=== a\nSELECT 1\n>>> error\nx\n", "bad.cases:3: '>>> error' needs the error's number"},
        {"=== a\nSELECT 1\n>>> error 1\n",
         "bad.cases:3: '>>> error N' is followed by exactly one line, the error's text"},
        {"=== a\nSELECT 1\n>>> ok\n1\n", "bad.cases:3: '>>> ok' takes no lines"},
        {"=== a\nSELECT 1\n>>> error 208 on line 2\nx\n",
         "bad.cases:3: '>>> error N' may be followed by 'at line L' and 'in P' only"},
        {"=== a\nSELECT 1\n>>> error 208 at line two\nx\n",
         "bad.cases:3: '>>> error N' may be followed by 'at line L' and 'in P' only"},
        {"=== a\nSELECT 1\n>>> error 208 at line 2 in\nx\n",
         "bad.cases:3: '>>> error N' may be followed by 'at line L' and 'in P' only"},
        {"=== a\nSELECT 1\n>>> result\n", "bad.cases:3: unknown block '>>> result' (ok, rows, messages, error N)"},
        {"=== a b\nSELECT 1\n>>> ok\n=== a-b\nSELECT 1\n>>> ok\n",
         "bad.cases:4: the case name 'a-b' is used twice in this file"},
    };
    for (const Bad& item : bad) {
        SCOPED_TRACE(item.text);
        try {
            contract::ParseCases(item.text, "bad");
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), item.error);
        }
    }
}

TEST(CaseFile, AnErrorMayGiveTheLineAndModuleItStandsAt) {
    const auto cases = contract::ParseCases(
        "=== placed\nEXEC P\n>>> error 8134 at line 5 in dbo.P\nDivide by zero error encountered.\n"
        "---\nSELECT 1/0\n>>> error 8134 at line 1\nDivide by zero error encountered.\n"
        "---\nSELECT 1/0\n>>> error 8134\nDivide by zero error encountered.\n",
        "sample");
    ASSERT_EQ(cases.size(), 1u);
    const auto& steps = cases[0].steps;
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].errorNumber, 8134);
    EXPECT_EQ(steps[0].errorLine, 5);
    EXPECT_EQ(steps[0].errorProcedure, "dbo.P");
    EXPECT_EQ(steps[1].errorLine, 1);
    EXPECT_TRUE(steps[1].errorProcedure.empty());
    EXPECT_FALSE(steps[2].errorLine);
}

TEST(CaseFile, PercentStandsForAnyText) {
    struct Match {
        const char* pattern;
        const char* text;
        bool matches;
    };
    const Match table[] = {
        {"Violation of PRIMARY KEY constraint '%'.", "Violation of PRIMARY KEY constraint 'PK__T__1A2B'.", true},
        {"a%b%c", "a--b--b--c", true},
        {"a%b", "a--c", false},
        {"%", "", true},
        {"exact", "exact!", false},
        {"(%)", "()", true},
    };
    for (const Match& item : table)
        EXPECT_EQ(contract::MatchesPattern(item.pattern, item.text), item.matches)
            << item.pattern << " / " << item.text;
}

}  // namespace
