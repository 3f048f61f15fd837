#include <gtest/gtest.h>

#include "platform/afx/CRuntime.h"

namespace {

struct Case {
    const char* text;
    std::int32_t expected;
};

TEST(Atol32, ConvertsAndClampsLikeThe32BitLibrary) {
    const Case cases[] = {
        {"", 0},
        {"abc", 0},
        {"12abc", 12},
        {"  42", 42},
        {"-7", -7},
        {"+9", 9},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"4294967296", 2147483647},
        {"-2147483649", INT32_MIN},
        {"99999999999999999999999", 2147483647},
        {"0", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Atol32(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(Atol32(nullptr), 0);
}

}  // namespace
