// Passwords, whole and in pieces, are hidden in a failed statement and its error text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/PasswordMask.h"

namespace {

// What the mask makes of a text, for the passwords given.
struct Case {
    const char* what;
    std::vector<CString> passwords;
    const char* text;
    const char* expected;
};

TEST(PasswordMask, PiecesOfAPasswordInAQuotedValueHideTheWholeValue) {
    const Case cases[] = {
        {"a truncated prefix",
         {"S3cret-pw"},
         "String or binary data would be truncated in table 'Quillex.dbo.T', column 'strPwd'. Truncated value: 'S3cr'.",
         "String or binary data would be truncated in table 'Quillex.dbo.T', column 'strPwd'. Truncated value: "
         "'********'."},
        {"a suffix", {"S3cret-pw"}, "Conversion failed for 'et-pw'.", "Conversion failed for '********'."},
        {"a piece in the middle, among other text",
         {"S3cret-pw"},
         "Bad value 'xx3creyy' here.",
         "Bad value '********' here."},
        {"a piece of three is everyday text", {"S3cret-pw"}, "Truncated value: 'S3c'.", "Truncated value: 'S3c'."},
        {"a piece outside quotes is left", {"S3cret-pw"}, "No S3cr here.", "No S3cr here."},
        {"a value left open runs to the end", {"S3cret-pw"}, "Truncated value: 'S3cre", "Truncated value: '********"},
        {"regex-like characters are plain characters",
         {"a.*b+?(c)"},
         "Value '.*b+' and 'a.b+' and 'zz(c)'.",
         "Value '********' and 'a.b+' and 'zz(c)'."},
        {"repeated characters",
         {"aaaaab"},
         "Values 'aaaa', 'aaa', 'xaaaabx'.",
         "Values '********', 'aaa', '********'."},
        {"a doubled apostrophe is one character of the value",
         {"it's-secret"},
         "Truncated value: 'it''s-s'. Login 'O''Neil' and 'ab'",
         "Truncated value: '********'. Login 'O''Neil' and 'ab'"},
        {"two passwords overlapping in one value",
         {"abcdef12", "ef12ghij"},
         "Truncated value: 'cdef12gh', 'zzzz'.",
         "Truncated value: '********', 'zzzz'."},
        {"a password of three is only hidden whole", {"x9!"}, "Values 'x9!' and 'x9'.", "Values '********' and 'x9'."},
    };
    for (const Case& c : cases) {
        PasswordMask mask(c.passwords);
        EXPECT_EQ(std::string(mask.Apply(c.text)), c.expected) << c.what;
    }
}

TEST(PasswordMask, WholePasswordsAreHiddenAnywhereOverlapsAsOne) {
    const Case cases[] = {
        {"one inside another", {"Adm1n", "Adm1nSecret"}, "-- Adm1nSecret, Adm1n", "-- ********, ********"},
        {"two that overlap leave nothing of either", {"abcdef12", "ef12ghij"}, "x abcdef12ghij y", "x ******** y"},
        {"repeated, overlapping occurrences", {"aXa"}, "aXaXa and aXa", "******** and ********"},
        {"the mask itself", {"****"}, "pw ********!", "pw ********!"},
        {"nothing to hide", {"S3cret-pw"}, "Invalid object name 'Missing'.", "Invalid object name 'Missing'."},
        {"no password configured", {"", ""}, "x 'abcd' y", "x 'abcd' y"},
    };
    for (const Case& c : cases) {
        PasswordMask mask(c.passwords);
        EXPECT_EQ(std::string(mask.Apply(c.text)), c.expected) << c.what;
    }
}

TEST(PasswordMask, StoredValuesAndHashesAreHiddenWholeButNotByPieces) {
    // 26 hexadecimal digits: their short pieces are any number in any text.
    PasswordMask mask({"S3cret-pw"}, {"0123456789ABCDEF0123456789"});
    EXPECT_EQ(std::string(mask.Apply("SET @x = 0x0123456789ABCDEF0123456789, @y = '2345'")),
              "SET @x = 0x********, @y = '2345'");
}

}  // namespace
