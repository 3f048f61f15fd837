/*
 * Checks the store of parsed batches mainly by comparing what Parse returns: equal results mean
 * the kept tree was handed out again, different ones mean the text was parsed anew. The tests go
 * through what makes up the key, what happens on a parse error, which entry is dropped when the
 * store is full, and which batches are parsed but not kept.
 */
#include <gtest/gtest.h>

#include <string>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/syntax/Nesting.h"
#include "libs/sqlstore/local/tsql/syntax/ParsedBatches.h"

using namespace sqlstore::local::tsql;

namespace {

const ParseOptions kQuotedNames{true};
const ParseOptions kQuotedStrings{false};

std::string Nest(int count) {
    return "SELECT " + std::string(static_cast<std::size_t>(count), '(') + "1" +
           std::string(static_cast<std::size_t>(count), ')');
}

// The cast is unchecked, so the batch's first statement must be a SELECT; a missing statement,
// core or item throws from at().
ExprKind FirstItemKind(const ParsedBatch& batch) {
    const auto& select = static_cast<const SelectStmt&>(*batch.statements.at(0));
    return select.select->cores.at(0).items.at(0).expr->kind;
}

TEST(ParsedBatches, SameTextAndOptionsGiveTheKeptTree) {
    ParsedBatches batches;
    const auto first = batches.Parse("SELECT ? + 1", kQuotedNames);
    const auto again = batches.Parse("SELECT ? + 1", kQuotedNames);
    EXPECT_EQ(first, again);
    EXPECT_EQ(again->parameterCount, 1);
}

TEST(ParsedBatches, QuotedIdentifierIsPartOfTheKey) {
    ParsedBatches batches;
    const std::string text = "SELECT \"x\"";
    EXPECT_EQ(FirstItemKind(*batches.Parse(text, kQuotedNames)), ExprKind::Column);
    EXPECT_EQ(FirstItemKind(*batches.Parse(text, kQuotedStrings)), ExprKind::String);
    // The third parse shows that the other option's entry did not replace the first.
    EXPECT_EQ(FirstItemKind(*batches.Parse(text, kQuotedNames)), ExprKind::Column);
}

TEST(ParsedBatches, TextThatDoesNotParseFailsEachTime) {
    ParsedBatches batches;
    for (int i = 0; i < 2; ++i) {
        try {
            batches.Parse("SELECT FROM", kQuotedNames);
            ADD_FAILURE() << "parsed";
        } catch (const sqlstore::engine::EngineError& error) {
            EXPECT_STREQ(error.what(), "Incorrect syntax near 'FROM'.");
        }
    }
}

TEST(ParsedBatches, KeepsTheMostRecentlyUsedUpToItsCapacity) {
    ParsedBatches batches;
    const auto used = batches.Parse("SELECT 'used'", kQuotedNames);
    const auto unused = batches.Parse("SELECT 'unused'", kQuotedNames);
    // With the two batches above this fills the store exactly: a capacity of 4 would give i = 0
    // and 1.
    for (std::size_t i = 0; i + 2 < ParsedBatches::kCapacity; ++i)
        batches.Parse("SELECT " + std::to_string(i), kQuotedNames);
    EXPECT_EQ(batches.Parse("SELECT 'used'", kQuotedNames), used);  // now the most recent
    batches.Parse("SELECT 'one more'", kQuotedNames);               // past the capacity: the least recent goes
    EXPECT_NE(batches.Parse("SELECT 'unused'", kQuotedNames), unused);
    EXPECT_EQ(batches.Parse("SELECT 'used'", kQuotedNames), used);
}

TEST(ParsedBatches, KeepsNoLongText) {
    ParsedBatches batches;
    // The SELECT and the quotes add 9 characters, so the text is over kMaxText.
    const std::string text = "SELECT '" + std::string(ParsedBatches::kMaxText, 'a') + "'";
    EXPECT_NE(batches.Parse(text, kQuotedNames), batches.Parse(text, kQuotedNames));
}

// Where the parse reaches the nesting limit or the stack's end, it must decide each time.
TEST(ParsedBatches, KeepsNoDeepBatch) {
    ParsedBatches batches;
    int shallow = 1;
    // Measures the limit instead of assuming how many levels one parenthesis costs. Each round's
    // text is new, so it is really parsed, and shallow ends as the last count within kMaxLevels.
    while (true) {
        const NestingPeak peak;
        batches.Parse(Nest(shallow + 1), kQuotedNames);
        if (peak.Levels() > ParsedBatches::kMaxLevels) break;
        ++shallow;
    }
    EXPECT_EQ(batches.Parse(Nest(shallow), kQuotedNames), batches.Parse(Nest(shallow), kQuotedNames));
    EXPECT_NE(batches.Parse(Nest(shallow + 1), kQuotedNames), batches.Parse(Nest(shallow + 1), kQuotedNames));
}

TEST(ParsedBatches, KeepsNothingParsedOnTopOfOtherWork) {
    ParsedBatches batches;
    // Holds one level open during both parses, so even a flat SELECT is not kept.
    const NestingLevel level;
    EXPECT_NE(batches.Parse("SELECT 1", kQuotedNames), batches.Parse("SELECT 1", kQuotedNames));
}

}  // namespace
