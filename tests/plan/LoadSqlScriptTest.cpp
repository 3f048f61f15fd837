#include "plan/LoadSqlScript.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Ids of the loader's own fixtures, compiled in beside the upgrade scripts.
constexpr UINT kExact = 900;  // 32 bytes, directly followed by kNext
constexpr UINT kZeroByte = 902;

TEST(LoadSqlScript, GivesTheResourceBytesExactly) {
    const CString text = LoadSqlScript(kExact);
    EXPECT_EQ(text.str(), "SELECT 1\r\nGO\r\nSELECT 222222222\r\n");
    EXPECT_EQ(text.GetLength(), 32);
}

TEST(LoadSqlScript, StopsAtAZeroByte) {
    EXPECT_EQ(LoadSqlScript(kZeroByte).str(), "BEFORE");
}

TEST(LoadSqlScript, UnknownIdGivesTheEmptyText) {
    EXPECT_TRUE(LoadSqlScript(140).IsEmpty());
    EXPECT_TRUE(LoadSqlScript(0).IsEmpty());
}

TEST(LoadSqlScript, TakesTheIdAsSixteenBits) {
    EXPECT_EQ(LoadSqlScript(0x10000 + kExact), LoadSqlScript(kExact));
}

}  // namespace
