// The conventions every embedded script keeps, which the splitter, the placeholder
// expansion and the runner rely on: one table of the eighteen scripts, the same checks on
// each. What one script alone must hold is tested with its own kind of script.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ProductDatabase.h"
#include "tests/support/ScriptConfiguration.h"

namespace {

using dbutest::Lines;
using dbutest::ScriptText;
using dbutest::SplitBatches;

struct ScriptCase {
    UINT id;
    std::set<std::string> placeholders;
    bool createsObjects;  // procedures, functions, tables or views, each at the start of a batch
};

void PrintTo(const ScriptCase& c, std::ostream* out) {
    *out << "script " << c.id;
}

const std::vector<ScriptCase> kScripts = {
    {132, {}, true},
    {133, {}, true},
    {134, {}, true},
    {135, {}, true},
    {136, {"$database"}, false},
    {137, {}, true},
    {138, {}, true},
    {139, {}, true},
    {141, {"$$YEAR$$"}, false},
    {142,
     {"$APPUSER$", "$APPUSERPwd$", "$OrvaneAdmin$", "$OrvaneAdminPwd$", "$OrvaneDMUser$", "$OrvaneDMUserPassword$",
      "$SQLAdmin$", "$database", "$DefaultAppUserPassword$", "$DefaultAppUserHash$", "$DefaultAppUserSalt$"},
     true},
    {143, {}, true},
    {144, {"$database"}, true},
    {145, {"$database"}, true},
    {146, {"$database"}, true},
    {153, {"$OrvaneDMUser$", "$OrvaneDMUserPassword$", "$database"}, false},
    {154, {"$OrvaneDMUser$"}, false},
    {155, {}, true},
    {156, {}, false},
};

TEST(ScriptTable, NamesEveryScriptTheBuildEmbeds) {
    std::vector<UINT> ids;
    ids.reserve(kScripts.size());
    for (const ScriptCase& c : kScripts) ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<UINT>{DBU_SQL_SCRIPT_ID_LIST}));
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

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

class EveryScript : public ::testing::TestWithParam<ScriptCase> {};

// The program carries each script byte for byte as it is committed.
TEST_P(EveryScript, IsEmbeddedAsCommitted) {
    const UINT id = GetParam().id;
    EXPECT_TRUE(ScriptText(id) ==
                dbutest::ReadFile(dbutest::SourcePath("resources/sql/" + std::to_string(id) + ".sql")));
}

TEST_P(EveryScript, IsPlainAsciiWithCrLfLineEnds) {
    const std::string text = ScriptText(GetParam().id);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        ASSERT_TRUE(byte == '\r' || byte == '\n' || (byte >= 0x20 && byte < 0x7F))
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
    const std::string text = ScriptText(GetParam().id);
    std::size_t goLines = 0;
    for (const std::string& line : Lines(text)) goLines += line == "GO";
    const std::vector<std::string> batches = SplitBatches(text);
    EXPECT_EQ(batches.size(), goLines + 1);
    // A separator on a line of its own leaves a line end on both sides of it.
    for (std::size_t i = 0; i + 1 < batches.size(); ++i) {
        EXPECT_TRUE(batches[i].empty() || batches[i].ends_with("\r\n")) << "batch " << i + 1;
        EXPECT_TRUE(batches[i + 1].starts_with("\r\n")) << "batch " << i + 2;
    }
    for (const std::string& comment : Comments(text)) {
        EXPECT_EQ(comment.find_first_of("'\""), std::string::npos) << comment;
        EXPECT_FALSE(HasWordGo(comment)) << comment;
    }
}

TEST_P(EveryScript, CarriesExactlyItsPlaceholders) {
    std::string text = ScriptText(GetParam().id);
    std::set<std::string> found;
    for (const std::string& placeholder : dbutest::kPlaceholders) {
        if (text.find(placeholder) == std::string::npos) continue;
        found.insert(placeholder);
        CString rest(text);
        rest.Replace(placeholder.c_str(), "");
        text = rest.str();
    }
    EXPECT_EQ(found, GetParam().placeholders);
    // A misspelt placeholder would reach the server as it stands.
    for (std::size_t i = text.find('$'); i != std::string::npos; i = text.find('$', i + 1))
        EXPECT_FALSE(i + 1 < text.size() && (IsLetter(text[i + 1]) || text[i + 1] == '$'))
            << "unknown placeholder at " << text.substr(i, 24);
}

TEST_P(EveryScript, HoldsNoMacroAndOnlyTheSecurityCallHoldsMarkers) {
    const std::string text = ScriptText(GetParam().id);
    EXPECT_EQ(text.find("{{"), std::string::npos);
    const bool markers =
        text.find("**NO_TRANSACTION**") != std::string::npos || text.find("**WITH_TRANSACTION**") != std::string::npos;
    EXPECT_EQ(markers, GetParam().id == 136);
}

// The object's name without brackets: [dbo].[X] and dbo.X are one name.
std::string Unbracketed(std::string name) {
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '[' || c == ']'; }), name.end());
    return name;
}

// Every procedure, function, table or view made at the start of a batch is dropped, when
// it exists, by the batch right before it: the script runs again on what it made.
TEST_P(EveryScript, DropsEachObjectInTheBatchBeforeItsCreation) {
    static const std::regex create(
        "^(?:--[^\\n]*\\n|\\s)*CREATE (PROCEDURE|FUNCTION|TABLE|VIEW) ((?:\\[dbo\\]|dbo)\\.(?:\\[\\w+\\]|\\w+))");
    static const std::regex drop(
        "(?:--[^\\n]*\\n|\\s)*IF OBJECT_ID\\(N'([^']+)'(?:, N'\\w+')?\\) IS NOT NULL DROP "
        "(PROCEDURE|FUNCTION|TABLE|VIEW) (\\S+)\r\n");
    const std::vector<std::string> batches = SplitBatches(ScriptText(GetParam().id));
    int created = 0;
    for (std::size_t i = 0; i < batches.size(); ++i) {
        std::smatch made;
        if (!std::regex_search(batches[i], made, create)) continue;
        ++created;
        ASSERT_GT(i, 0u) << made[0];
        const std::string& before = batches[i - 1];
        std::smatch dropped;
        ASSERT_TRUE(std::regex_match(before, dropped, drop)) << "before " << made[2] << ":\n" << before;
        const std::string name = Unbracketed(made[2]);
        EXPECT_EQ(Unbracketed(dropped[1]), name);
        EXPECT_EQ(dropped[2], made[1]) << name;
        EXPECT_EQ(Unbracketed(dropped[3]), name);
    }
    EXPECT_EQ(created > 0, GetParam().createsObjects);
}

INSTANTIATE_TEST_SUITE_P(All, EveryScript, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return "Script" + std::to_string(info.param.id); });

}  // namespace
