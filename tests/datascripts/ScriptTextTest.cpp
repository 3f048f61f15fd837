// Where the data-mining and practice-management scripts begin and end; the conventions
// every script keeps are checked for all of them in tests/scripts.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/ProductDatabase.h"

namespace {

using dbutest::ScriptText;

TEST(ScriptText, DataMiningScriptBeginsWithTheFunctionDropAndEndsWithItsComment) {
    const std::string text = ScriptText(143);
    EXPECT_TRUE(
        text.starts_with("IF OBJECT_ID(N'dbo.SplitAddress') IS NOT NULL DROP FUNCTION dbo.SplitAddress\r\nGO\r\n"));
    EXPECT_TRUE(text.ends_with("\r\nGO\r\n-- End of the data-mining objects\r\n"));
}

TEST(ScriptText, PracticeManagementScriptsFirstSelectTheDatabase) {
    for (UINT id : {144u, 145u, 146u}) EXPECT_TRUE(ScriptText(id).starts_with("USE [$database]\r\nGO\r\n")) << id;
}

}  // namespace
