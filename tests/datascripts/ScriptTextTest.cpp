// The data-mining and practice-management scripts keep the conventions the splitter and the
// placeholder expansion rely on, and re-create every object they make.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "plan/LoadSqlScript.h"
#include "tests/datascripts/ScriptDatabase.h"

namespace {

using datascripts::Batches;

struct ScriptCase {
    UINT id;
    std::set<std::string> placeholders;
};

void PrintTo(const ScriptCase& script, std::ostream* out) { *out << "script " << script.id; }

const ScriptCase kScripts[] = {
    {143, {}}, {144, {"$database"}}, {145, {"$database"}}, {146, {"$database"}}, {155, {}},
};

const char* const kPlaceholders[] = {"$database",     "$$YEAR$$",         "$APPUSERPwd$",
                                     "$APPUSER$",     "$OrvaneAdminPwd$", "$OrvaneAdmin$",
                                     "$OrvaneDMUser$", "$OrvaneDMUserPassword$", "$SQLAdmin$"};

std::string Raw(UINT id) { return LoadSqlScript(id).str(); }

// The comments of a script: from -- to the line end and between /* and */, outside
// quoted strings and bracketed names.
std::vector<std::string> Comments(const std::string& text)
{
    std::vector<std::string> comments;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '\'' || ch == '[') {
            const char close = ch == '[' ? ']' : '\'';
            for (++i; i < text.size(); ++i) {
                if (text[i] != close) continue;
                if (i + 1 < text.size() && text[i + 1] == close) ++i;
                else break;
            }
        } else if (text.compare(i, 2, "--") == 0) {
            const std::size_t end = text.find('\n', i);
            comments.push_back(text.substr(i, end - i));
            i = end == std::string::npos ? text.size() : end;
        } else if (text.compare(i, 2, "/*") == 0) {
            const std::size_t end = text.find("*/", i);
            comments.push_back(text.substr(i, end == std::string::npos ? std::string::npos : end + 2 - i));
            i = end == std::string::npos ? text.size() : end + 1;
        }
    }
    return comments;
}

class ScriptText : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptText, IsPlainAsciiWithCrLfLineEnds)
{
    const std::string text = Raw(GetParam().id);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        ASSERT_TRUE(ch < 128 && (ch >= 32 || ch == '\r' || ch == '\n')) << "byte " << int(ch) << " at " << i;
        if (ch == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
        }
        if (ch == '\r') {
            ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare carriage return at " << i;
        }
    }
}

TEST_P(ScriptText, SeparatesBatchesOnlyAtLinesHoldingGo)
{
    const std::string text = Raw(GetParam().id);
    std::size_t goLines = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        if (text.compare(at, end - at, "GO") == 0) ++goLines;
        at = end + 2;
    }
    const std::vector<std::string> batches = Batches(CString(text));
    EXPECT_GT(goLines, 0u);
    EXPECT_EQ(batches.size(), goLines + 1);
    // A separator on a line of its own leaves a line end on both sides of it.
    for (std::size_t i = 0; i + 1 < batches.size(); ++i) {
        EXPECT_TRUE(batches[i].empty() || batches[i].ends_with("\r\n")) << "batch " << i + 1;
        EXPECT_TRUE(batches[i + 1].starts_with("\r\n")) << "batch " << i + 2;
    }
}

TEST_P(ScriptText, CommentsHoldNoQuoteAndNoSeparatorWord)
{
    static const std::regex separator("(^|[^A-Za-z])[Gg][Oo]([^A-Za-z]|$)");
    for (const std::string& comment : Comments(Raw(GetParam().id))) {
        EXPECT_EQ(comment.find_first_of("'\""), std::string::npos) << comment;
        EXPECT_FALSE(std::regex_search(comment, separator)) << comment;
    }
}

TEST_P(ScriptText, CarriesExactlyItsPlaceholders)
{
    const std::string text = Raw(GetParam().id);
    std::set<std::string> found;
    for (const char* placeholder : kPlaceholders)
        if (text.find(placeholder) != std::string::npos) found.insert(placeholder);
    EXPECT_EQ(found, GetParam().placeholders);
    EXPECT_EQ(text.find("{{"), std::string::npos);
    EXPECT_EQ(text.find("**NO_TRANSACTION**"), std::string::npos);
}

// Every procedure, function or table made at the start of a batch is dropped, when it
// exists, by the batch right before it.
TEST_P(ScriptText, DropsEachObjectInTheBatchBeforeItsCreation)
{
    static const std::regex create("^(?:--[^\\n]*\\n|\\s)*CREATE (PROCEDURE|FUNCTION|TABLE|VIEW) dbo\\.(\\w+)");
    const std::vector<std::string> batches = Batches(LoadSqlScript(GetParam().id));
    int created = 0;
    for (std::size_t i = 0; i < batches.size(); ++i) {
        std::smatch match;
        if (!std::regex_search(batches[i], match, create)) continue;
        ++created;
        ASSERT_GT(i, 0u);
        std::string drop = batches[i - 1];
        drop.erase(0, drop.find_first_not_of("\r\n"));
        const std::string name = match[2];
        EXPECT_EQ(drop, "IF OBJECT_ID(N'dbo." + name + "') IS NOT NULL DROP " + match[1].str() + " dbo." + name + "\r\n");
    }
    EXPECT_GT(created, 0);
}

INSTANTIATE_TEST_SUITE_P(DataScripts, ScriptText, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return "Script" + std::to_string(info.param.id); });

TEST(ScriptText, DataMiningScriptBeginsWithTheFunctionDropAndEndsWithItsComment)
{
    const std::string text = Raw(143);
    EXPECT_TRUE(text.starts_with("IF OBJECT_ID(N'dbo.SplitAddress') IS NOT NULL DROP FUNCTION dbo.SplitAddress\r\nGO\r\n"));
    EXPECT_TRUE(text.ends_with("\r\nGO\r\n-- End of the data-mining objects\r\n"));
}

TEST(ScriptText, PracticeManagementScriptsFirstSelectTheDatabase)
{
    for (UINT id : {144u, 145u, 146u}) EXPECT_TRUE(Raw(id).starts_with("USE [$database]\r\nGO\r\n")) << id;
}

}  // namespace
