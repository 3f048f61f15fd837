// The batches each of the security scripts splits into; the conventions every script
// keeps are checked for all of them in tests/scripts.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/ProductDatabase.h"

namespace {

using dbutest::Lines;
using dbutest::ScriptText;

std::vector<std::string> Split(const std::string& text) {
    return dbutest::SplitBatches(text);
}

// The first line of code in a batch (not blank, not a comment), or empty.
std::string FirstCode(const std::string& batch) {
    for (const std::string& line : Lines(batch)) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, 2, "--") == 0) continue;
        return line.substr(start);
    }
    return {};
}

struct BatchCase {
    int id;
    std::vector<std::string> firstLines;  // one per batch; empty: white space or comments only
};

void PrintTo(const BatchCase& c, std::ostream* os) {
    *os << c.id;
}

class SecurityBatches : public ::testing::TestWithParam<BatchCase> {};

TEST_P(SecurityBatches, AreTheOnesMeant) {
    std::vector<std::string> firstLines;
    for (const std::string& batch : Split(ScriptText(GetParam().id))) firstLines.push_back(FirstCode(batch));
    EXPECT_EQ(firstLines, GetParam().firstLines);
}

std::vector<std::string> Grants154() {
    std::vector<std::string> lines;
    for (const char* name : {"ListDataMiningDatasources", "VQA_GetClientData", "_vqa_AggTotals1", "_vqa_AggTotals2",
                             "_vqa_AggTotals3", "_vqa_AggTotals4", "_vqa_AggTotals5", "_vqa_AggTotals6",
                             "_vqa_AggTotals7", "_vqa_AggTotals8", "_vqa_CreateView"})
        lines.push_back(std::string("GRANT EXECUTE ON [dbo].[") + name + "] TO [$OrvaneDMUser$]");
    lines.push_back("IF OBJECT_ID(N'dbo.CubeDatasource', N'P') IS NOT NULL");
    lines.push_back("");  // the line end after the last separator
    return lines;
}

// A script without a last GO line runs on into the next one in the joined security text:
// 153 so, 154 not (its last grant would run into the next script's USE).
// clang-format off
INSTANTIATE_TEST_SUITE_P(Scripts, SecurityBatches, ::testing::Values(
    BatchCase{136, {"**NO_TRANSACTION**", "{CALL Security}",
                    "DECLARE @version nvarchar(128) = CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128))",
                    "**WITH_TRANSACTION**"}},
    BatchCase{141, {"UPDATE NewInterestUT SET bRecalculate = 1 WHERE nYear = $$YEAR$$",
                    "UPDATE NewShare SET bRecalculate = 1 WHERE nYear = $$YEAR$$", ""}},
    BatchCase{142, {"IF OBJECT_ID(N'dbo.Security', N'P') IS NOT NULL DROP PROCEDURE [dbo].[Security]",
                    "CREATE PROCEDURE [dbo].[Security] WITH ENCRYPTION AS", ""}},
    BatchCase{153, {"IF NOT EXISTS (SELECT * FROM sys.server_principals WHERE name = N'$OrvaneDMUser$')",
                    "IF NOT EXISTS (SELECT * FROM sys.database_principals WHERE name = N'$OrvaneDMUser$')",
                    "BEGIN TRY"}},
    BatchCase{154, Grants154()},
    BatchCase{156, {"IF EXISTS (SELECT * FROM sys.server_principals WHERE name = N'QRMUser')"}}
), [](const ::testing::TestParamInfo<BatchCase>& info) { return "Script" + std::to_string(info.param.id); });
// clang-format on

// Script 136 has no line end after its last marker to spare: four batches, one each.
TEST(SecurityBatches, TheCallAndTheMarkersStandAlone) {
    const std::vector<std::string> batches = Split(ScriptText(136));
    ASSERT_EQ(batches.size(), 4u);
    EXPECT_EQ(batches[0], "**NO_TRANSACTION**\r\n");
    EXPECT_EQ(batches[1], "\r\n{CALL Security}\r\n");
    EXPECT_EQ(batches[3], "\r\n**WITH_TRANSACTION**\r\n");
}

TEST(SecurityBatches, TheRecalculationFlagsScriptIsItsExactText) {
    EXPECT_EQ(ScriptText(141),
              "UPDATE NewInterestUT SET bRecalculate = 1 WHERE nYear = $$YEAR$$\r\nGO\r\n"
              "UPDATE NewShare SET bRecalculate = 1 WHERE nYear = $$YEAR$$\r\nGO\r\n");
}

}  // namespace
