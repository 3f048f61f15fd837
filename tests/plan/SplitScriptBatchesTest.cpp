#include "plan/SplitScriptBatches.h"

#include <gtest/gtest.h>

#include <random>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Split(const std::string& text) {
    CArray<CString, const char*> batches;
    SplitScriptBatches(text.c_str(), batches);
    std::vector<std::string> out;
    for (const CString& batch : batches) out.push_back(batch.str());
    return out;
}

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> batches;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTable, GivesTheBatches) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(Split(c.text), c.batches);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, SplitTable, ::testing::Values(
    SplitCase{"Empty", "", {""}},
    SplitCase{"NoSeparator", "SELECT 1\r\n", {"SELECT 1\r\n"}},
    SplitCase{"GoAlone", "GO", {"", ""}},
    SplitCase{"GoAtFirstByte", "GO\r\nSELECT 1", {"", "\r\nSELECT 1"}},
    SplitCase{"GoAtTheVeryEnd", "SELECT 1\r\nGO", {"SELECT 1\r\n", ""}},
    SplitCase{"TwoStatementsEachFollowedByGoLines", "A\r\nGO\r\nB\r\nGO\r\n", {"A\r\n", "\r\nB\r\n", "\r\n"}},
    SplitCase{"EveryLetterCase", "a GO b Go c gO d go e", {"a ", " b ", " c ", " d ", " e"}},
    SplitCase{"NextToSemicolon", "A;GO;B", {"A;", ";B"}},
    SplitCase{"NextToDigits", "1GO2", {"1", "2"}},
    SplitCase{"RepeatCountStaysInNextBatch", "A\r\nGO 2\r\nB", {"A\r\n", " 2\r\nB"}},
    SplitCase{"NextToUnderscores", "_GO_", {"_", "_"}},
    SplitCase{"InBrackets", "[GO]", {"[", "]"}},
    SplitCase{"TabsAroundStayInBatches", "A\tGO\tB", {"A\t", "\tB"}},
    SplitCase{"InsideAComment", "/* GO */", {"/* ", " */"}},
    SplitCase{"WordsContainingGo", "GOTO x; CATEGORY; ERGO; GOAL; GOGO", {"GOTO x; CATEGORY; ERGO; GOAL; GOGO"}},
    SplitCase{"SeparatorsBackToBack", "GO GO", {"", " ", ""}},
    SplitCase{"GAndOApart", "G O GX XO", {"G O GX XO"}},
    SplitCase{"InApostrophes", "SELECT 'GO' GO x", {"SELECT 'GO' ", " x"}},
    SplitCase{"InDoubleQuotes", "SELECT \"GO\" GO x", {"SELECT \"GO\" ", " x"}},
    SplitCase{"DoubledApostropheBeforeGo", "SELECT 'it''s GO' GO x", {"SELECT 'it''s GO' ", " x"}},
    SplitCase{"DoubledDoubleQuoteBeforeGo", "\"a\"\"GO\" GO b", {"\"a\"\"GO\" ", " b"}},
    SplitCase{"EmptyLiteral", "'' GO x", {"'' ", " x"}},
    SplitCase{"LiteralOfOneApostrophe", "'''' GO", {"'''' ", ""}},
    SplitCase{"DoubleQuoteInsideApostrophes", "'a \" GO' GO b", {"'a \" GO' ", " b"}},
    SplitCase{"ApostropheInsideDoubleQuotes", "\"a ' GO\" GO b", {"\"a ' GO\" ", " b"}},
    SplitCase{"UnclosedQuoteHidesTheRest", "A GO B 'x GO y", {"A ", " B 'x GO y"}},
    SplitCase{"ApostropheInCommentHidesLaterGo", "-- don't\r\nGO\r\nB' GO C", {"-- don't\r\nGO\r\nB' ", " C"}}
), [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(SplitScriptBatches, LeavesTheInputUnchanged) {
    const std::string original = "A\r\nGO\r\nB 'GO' go\r\n";
    const std::string& text = original;
    CArray<CString, const char*> batches;
    SplitScriptBatches(text.c_str(), batches);
    EXPECT_EQ(text, original);
}

TEST(SplitScriptBatches, ReplacesWhatTheArrayHeld) {
    CArray<CString, const char*> batches;
    SplitScriptBatches("A GO B GO C", batches);
    SplitScriptBatches("X GO Y", batches);
    ASSERT_EQ(batches.GetSize(), 2);
    EXPECT_EQ(batches[0], "X ");
    EXPECT_EQ(batches[1], " Y");
}

TEST(SplitScriptBatches, SplitsOneOfItsOwnBatches) {
    CArray<CString, const char*> batches;
    batches.Add("P GO Q");
    SplitScriptBatches(batches[0], batches);
    ASSERT_EQ(batches.GetSize(), 2);
    EXPECT_EQ(batches[0], "P ");
    EXPECT_EQ(batches[1], " Q");
}

// A straightforward byte-at-a-time reading of the rules, to check the splitter against.
std::vector<std::string> ReferenceSplit(const std::string& text) {
    auto letter = [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); };
    std::vector<std::string> out;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (quote != 0) {
            if (ch == quote) {
                if (i + 1 < text.size() && text[i + 1] == quote)
                    ++i;
                else
                    quote = 0;
            }
        } else if (ch == '\'' || ch == '"') {
            quote = ch;
        } else if ((ch == 'G' || ch == 'g') && i + 1 < text.size() && (text[i + 1] == 'O' || text[i + 1] == 'o') &&
                   (i == 0 || !letter(text[i - 1])) && (i + 2 >= text.size() || !letter(text[i + 2]))) {
            out.push_back(text.substr(start, i - start));
            start = i + 2;
            ++i;
        }
    }
    out.push_back(text.substr(start));
    return out;
}

TEST(SplitScriptBatches, GeneratedTextsComeBackWhenJoinedWithTheirSeparators) {
    const std::vector<std::string> pieces = {"GO", "go", "Go", "G", "O", "o", " ",    "\r\n",   "'",  "\"", "''",
                                             "x",  "1",  "_",  "[", "]", ";", "GOTO", "SELECT", "--", "/*"};
    std::mt19937 random(20240601);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> count(0, 40);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int n = count(random); n > 0; --n) text += pieces[pick(random)];
        SCOPED_TRACE(text);

        const std::vector<std::string> batches = Split(text);
        EXPECT_EQ(batches, ReferenceSplit(text));

        std::string joined;
        std::size_t at = 0;
        for (std::size_t b = 0; b < batches.size(); ++b) {
            joined += batches[b];
            at += batches[b].size();
            if (b + 1 == batches.size()) break;
            const std::string separator = text.substr(at, 2);
            EXPECT_TRUE(separator == "GO" || separator == "Go" || separator == "gO" || separator == "go");
            joined += separator;
            at += 2;
        }
        EXPECT_EQ(joined, text);
    }
}

// The scan looks at wide blocks of bytes; a separator or a quote must be seen at every
// offset, also where it straddles the end of one block and the start of the next.
TEST(SplitScriptBatches, FindsSeparatorsAndQuotesAtEveryOffset) {
    for (std::size_t offset = 0; offset < 100; ++offset) {
        for (const std::string& marker :
             {std::string("GO"), std::string("'GO'"), std::string("'it''s' GO"), std::string("\"x\"GO")}) {
            const std::string text =
                std::string(offset, '.') + marker + std::string(70, '.') + "go" + std::string(offset % 37, ';');
            SCOPED_TRACE(text);
            EXPECT_EQ(Split(text), ReferenceSplit(text));
        }
    }
}

}  // namespace
