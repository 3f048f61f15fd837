#include <gtest/gtest.h>

#include <string>

#include "interfaces/apputil/apputil.h"
#include "libs/apputil/CaseInsensitive.h"
#include "libs/apputil/ConnectionText.h"
#include "tests/apputil/ThrownMessage.h"

namespace {

using apputil::ConnectionTextFields;

using dbutest::ThrownMessage;

TEST(CaseInsensitive, AsciiOnly) {
    EXPECT_TRUE(apputil::EqualsNoCase("DataSource", "datasource"));
    EXPECT_FALSE(apputil::EqualsNoCase("DataSource", "DataSourc"));
    EXPECT_FALSE(apputil::EqualsNoCase("\xC9", "\xE9"));  // no locale folding of other bytes
    apputil::CaseInsensitiveLess less;
    EXPECT_TRUE(less("abc", "ABD"));
    EXPECT_FALSE(less("ABC", "abc"));
    EXPECT_TRUE(less("ab", "ABC"));
}

TEST(ConnectionText, HostileValuesRoundTripWithoutAddingKeys) {
    const char* values[] = {"",         "plain", "}",         "}}", "{", "a;Engine={odbc}", "pw}; UID={sa",
                            " blanks ", "x=y",   "\xE9\t\r\n"};
    for (const char* value : values) {
        ConnectionTextFields fields{{"Engine", "local"}, {"PWD", value}, {"UID", "QuillexAdmin"}};
        std::string text = apputil::FormatConnectionText(fields);
        ConnectionTextFields parsed = apputil::ParseConnectionText(text);
        EXPECT_EQ(parsed, fields) << text;
    }
    EXPECT_EQ(apputil::FormatConnectionText({{"PWD", "a}b"}, {"Engine", "local"}}), "Engine={local};PWD={a}}b}");
}

TEST(ConnectionText, ParsesHandWrittenTexts) {
    ConnectionTextFields parsed = apputil::ParseConnectionText(" engine = odbc ; Server={db1;x} ;;Port=1433;");
    EXPECT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed["Engine"], "odbc");  // keys ignore case
    EXPECT_EQ(parsed["SERVER"], "db1;x");
    EXPECT_EQ(parsed["Port"], "1433");
    EXPECT_TRUE(apputil::ParseConnectionText("").empty());
}

TEST(ConnectionText, MalformedTextsAreRefusedWithoutQuotingValues) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"PWD={s3cret", "a braced value is not closed at position 5"},
        {"PWD={s3cret}x", "a braced value is followed by more text at position 13"},
        {"PWD", "a key is not followed by '='"},
        {"=s3cret", "a key is missing at position 1"},
        {"PWD=s3{cret", "an unbraced value holds a brace"},
        {"PWD={a};pwd={s3cret}", "the key pwd appears twice"},
    };
    for (const Case& c : cases) {
        std::string message = ThrownMessage([&] { apputil::ParseConnectionText(c.text); });
        EXPECT_NE(message.find(c.message), std::string::npos) << c.text << " -> " << message;
        EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
    }
}

}  // namespace
