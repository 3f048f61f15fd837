#include <gtest/gtest.h>

#include <string>

#include "platform/win32/Resources.h"

namespace {

using namespace std::string_literals;

TEST(Resources, ComeBackByteForByte) {
    struct Case {
        const char* type;
        int id;
        std::string bytes;
    };
    const Case cases[] = {
        {"TEST_TEXT", 101, "line one\r\nline two\r\n"s},  // CR LF kept
        {"TEST_TEXT", 102, "before\0after"s},             // a zero byte does not end it
        {"TEST_TEXT", 103, ""s},                          // an empty file is an empty resource
        {"OTHER_TYPE", 101, "before\0after"s},            // same id, other type: its own bytes
    };
    for (const Case& c : cases) {
        auto found = dbu::FindResourceBytes(c.type, c.id);
        ASSERT_TRUE(found.has_value()) << c.type << ' ' << c.id;
        EXPECT_EQ(found->size(), c.bytes.size()) << c.type << ' ' << c.id;
        EXPECT_EQ(std::string(*found), c.bytes) << c.type << ' ' << c.id;
    }
}

TEST(Resources, MissingTypeOrIdGivesNone) {
    EXPECT_FALSE(dbu::FindResourceBytes("TEST_TEXT", 999).has_value());
    EXPECT_FALSE(dbu::FindResourceBytes("NO_SUCH_TYPE", 101).has_value());
    EXPECT_FALSE(dbu::FindResourceBytes("test_text", 101).has_value());  // types are exact
}

}  // namespace
