#include <gtest/gtest.h>

#include "platform/afx/CString.h"
#include "platform/afx/CStringArray.h"

namespace {

struct ReplaceCase {
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
    int count;
};

TEST(CString, ReplaceIsExactLeftToRightAndNonOverlapping) {
    const ReplaceCase cases[] = {
        {"aaaa", "aa", "b", "bb", 2},
        {"aaa", "aa", "b", "ba", 1},
        {"abcabc", "abc", "abcabc", "abcabcabcabc", 2},  // inserted text is not scanned again
        {"Hello", "", "x", "Hello", 0},                  // empty search text changes nothing
        {"Hello", "hello", "x", "Hello", 0},             // case-sensitive
        {"$database$database", "$database", "db", "dbdb", 2},
        {"", "a", "b", "", 0},
        {"x;y;", ";", "", "xy", 2},
    };
    for (const ReplaceCase& c : cases) {
        CString s(c.text);
        EXPECT_EQ(s.Replace(c.from, c.to), c.count) << c.text;
        EXPECT_STREQ(s, c.expected) << c.text;
    }
}

TEST(CString, TrimRemovesTheSixWhiteSpaceBytesOnly) {
    CString s(" \t\n\v\f\rword\xA0 \r\n");
    s.Trim();
    EXPECT_STREQ(s, "word\xA0");
    CString blanks(" \t ");
    blanks.TrimLeft();
    EXPECT_TRUE(blanks.IsEmpty());
    CString right("  x  ");
    right.TrimRight();
    EXPECT_STREQ(right, "  x");
}

TEST(CString, FormatFollowsPrintfAndTakesCStrings) {
    CString name("Quillex");
    CString s;
    s.Format("%s:%d:%s", name, 4294967295u, "x");
    EXPECT_STREQ(s, "Quillex:-1:x");
    s.Format("%05d|%-3s|%%", 42, "a");
    EXPECT_STREQ(s, "00042|a  |%");
    std::string big(10000, 'z');
    s.Format("%s", big);
    EXPECT_EQ(s.GetLength(), 10000);
}

TEST(CString, PositionsAndCountsClampToTheText) {
    CString s("abcdef");
    EXPECT_STREQ(s.Mid(2), "cdef");
    EXPECT_STREQ(s.Mid(2, 100), "cdef");
    EXPECT_STREQ(s.Mid(-3, 2), "ab");
    EXPECT_STREQ(s.Mid(10, 2), "");
    EXPECT_STREQ(s.Mid(1, -1), "");
    EXPECT_STREQ(s.Left(100), "abcdef");
    EXPECT_STREQ(s.Left(-1), "");
    EXPECT_STREQ(s.Right(2), "ef");
    EXPECT_STREQ(s.Right(100), "abcdef");
    EXPECT_EQ(s.Find("cd"), 2);
    EXPECT_EQ(s.Find("cd", 3), -1);
    EXPECT_EQ(s.Find('f', 5), 5);
    EXPECT_EQ(s.Find("a", 100), -1);
}

TEST(CString, BufferReleaseTakesTheTerminatedLength) {
    CString s;
    char* buffer = s.GetBuffer(10);
    buffer[0] = 'h';
    buffer[1] = 'i';
    buffer[2] = '\0';
    s.ReleaseBuffer(-1);
    EXPECT_EQ(s.GetLength(), 2);
    EXPECT_STREQ(s, "hi");
}

TEST(CString, LoadStringTakesTheStringTableTextByteForByte) {
    CString s("unchanged");
    ASSERT_TRUE(s.LoadString(7001));
    EXPECT_EQ(s.str(), "Build %d\r\n\tof %s ");  // line end, tab and trailing blank kept
    s.Format(CString(s), 5, "x");
    EXPECT_STREQ(s, "Build 5\r\n\tof x ");

    CString missing("unchanged");
    EXPECT_FALSE(missing.LoadString(7002));
    EXPECT_STREQ(missing, "unchanged");
}

TEST(CString, ComparesAndConcatenates) {
    CString a("All Staff");
    EXPECT_EQ(a.CompareNoCase("ALL STAFF"), 0);
    EXPECT_NE(a.Compare("ALL STAFF"), 0);
    EXPECT_TRUE(a == "All Staff");
    EXPECT_STREQ(a + "!" + CString("?"), "All Staff!?");
}

TEST(CStringArray, AddsAndRemoves) {
    CStringArray list;
    list.Add("one");
    list.Add(CString("two"));
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_STREQ(list[1], "two");
    list.RemoveAt(0);
    EXPECT_STREQ(list.GetAt(0), "two");
    EXPECT_THROW(list.GetAt(5), std::out_of_range);
}

}  // namespace
