// The embedded scripts as files: the conventions every script keeps, the batches each of the
// security scripts splits into, and the placeholders each script carries.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/securityscripts/ScriptFiles.h"

namespace {

using sectest::kBuiltScriptIds;
using sectest::ScriptText;
using sectest::Split;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasWordGo(const std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if ((text[i] != 'G' && text[i] != 'g') || (text[i + 1] != 'O' && text[i + 1] != 'o')) continue;
        const bool before = i > 0 && IsLetter(text[i - 1]);
        const bool after = i + 2 < text.size() && IsLetter(text[i + 2]);
        if (!before && !after) return true;
    }
    return false;
}

// The comments of a T-SQL text: -- to the line end and /* */, outside strings and names.
std::vector<std::string> Comments(const std::string& text) {
    std::vector<std::string> comments;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\'' || c == '"' || c == '[') {
            const char close = c == '[' ? ']' : c;
            for (++i; i < text.size(); ++i) {
                if (text[i] != close) continue;
                if (i + 1 < text.size() && text[i + 1] == close) {
                    ++i;
                    continue;
                }
                break;
            }
            ++i;
        } else if (text.compare(i, 2, "--") == 0) {
            const std::size_t end = std::min(text.find('\n', i), text.size());
            comments.push_back(text.substr(i, end - i));
            i = end;
        } else if (text.compare(i, 2, "/*") == 0) {
            const std::size_t end = std::min(text.find("*/", i + 2), text.size());
            comments.push_back(text.substr(i, end - i));
            i = end + 2;
        } else {
            ++i;
        }
    }
    return comments;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

class EveryScript : public ::testing::TestWithParam<int> {};

TEST_P(EveryScript, IsPlainAsciiWithCrLfLineEnds) {
    const std::string text = ScriptText(GetParam());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        ASSERT_TRUE(byte == '\r' || byte == '\n' || byte == '\t' || (byte >= 0x20 && byte < 0x7F))
            << "byte " << int(byte) << " at " << i;
        if (byte == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "a bare line feed at " << i;
        }
        if (byte == '\r') {
            ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "a bare carriage return at " << i;
        }
    }
}

// The splitter reads neither comments nor lines: a GO anywhere else, or a quote in a
// comment, would cut the script somewhere else than its GO lines.
TEST_P(EveryScript, IsCutOnlyAtItsGoLines) {
    const std::string text = ScriptText(GetParam());
    std::size_t goLines = 0;
    for (const std::string& line : Lines(text)) goLines += line == "GO";
    EXPECT_EQ(Split(text).size(), goLines + 1);
    for (const std::string& comment : Comments(text)) {
        EXPECT_EQ(comment.find_first_of("'\""), std::string::npos) << comment;
        EXPECT_FALSE(HasWordGo(comment)) << comment;
    }
}

TEST_P(EveryScript, HoldsNoMacroAndOnlyTheLastScriptHoldsMarkers) {
    const std::string text = ScriptText(GetParam());
    EXPECT_EQ(text.find("{{"), std::string::npos);
    const bool markers = text.find("**NO_TRANSACTION**") != std::string::npos ||
                         text.find("**WITH_TRANSACTION**") != std::string::npos;
    EXPECT_EQ(markers, GetParam() == 136);
}

INSTANTIATE_TEST_SUITE_P(Built, EveryScript, ::testing::ValuesIn(std::vector<int>(kBuiltScriptIds.begin(), kBuiltScriptIds.end())),
                         [](const ::testing::TestParamInfo<int>& info) { return "Script" + std::to_string(info.param); });

// What the placeholders of each script are, for all eighteen; checked where the build has the file.
const std::map<int, std::set<std::string>> kExpectedPlaceholders = {
    {132, {}}, {133, {}}, {134, {}}, {135, {}}, {137, {}}, {138, {}}, {139, {}},
    {141, {"$$YEAR$$"}},
    {153, {"$OrvaneDMUser$", "$OrvaneDMUserPassword$", "$database"}},
    {143, {}},
    {154, {"$OrvaneDMUser$"}},
    {144, {"$database"}}, {145, {"$database"}}, {146, {"$database"}},
    {142, {"$APPUSER$", "$APPUSERPwd$", "$OrvaneAdmin$", "$OrvaneAdminPwd$", "$OrvaneDMUser$",
           "$OrvaneDMUserPassword$", "$SQLAdmin$", "$database", "$DefaultAppUserPassword$",
           "$DefaultAppUserHash$", "$DefaultAppUserSalt$"}},
    {155, {}},
    {156, {}},
    {136, {"$database"}},
};

class Placeholders : public ::testing::TestWithParam<int> {};

TEST_P(Placeholders, AreExactlyTheScriptsOwn) {
    const int id = GetParam();
    if (kBuiltScriptIds.count(id) == 0) GTEST_SKIP() << "this build carries no script " << id;
    std::string text = ScriptText(id);
    std::set<std::string> found;
    for (const std::string& placeholder : sectest::kPlaceholders) {
        if (text.find(placeholder) == std::string::npos) continue;
        found.insert(placeholder);
        CString rest(text);
        rest.Replace(placeholder.c_str(), "");
        text = rest.str();
    }
    EXPECT_EQ(found, kExpectedPlaceholders.at(id));
    // A misspelt placeholder would reach the server as it stands.
    for (std::size_t i = text.find('$'); i != std::string::npos; i = text.find('$', i + 1))
        EXPECT_FALSE(i + 1 < text.size() && (IsLetter(text[i + 1]) || text[i + 1] == '$'))
            << "unknown placeholder at " << text.substr(i, 24);
}

INSTANTIATE_TEST_SUITE_P(All, Placeholders, ::testing::ValuesIn(sectest::kAllScriptIds),
                         [](const ::testing::TestParamInfo<int>& info) { return "Script" + std::to_string(info.param); });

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

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.id; }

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
