/*
 * Fixes what PrintableText lets through: ordinary text, tabs and line feeds stay, while other
 * controls and bytes that are not valid UTF-8 become visible escapes. One test compares a table of
 * inputs with the exact result, the other runs through byte pairs and checks general rules. Both
 * also feed the result back in, as a second pass must change nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/PrintableText.h"

namespace {

using dbu::ui::PrintableText;

struct PrintableCase {
    const char* name;
    // A string and not a pointer, so that the NUL case can carry its length of 3.
    std::string text;
    std::string shown;
};

TEST(PrintableText, ControlsAndBrokenUtf8AreShownEscapedAndTheRestStays) {
    const PrintableCase cases[] = {
        {"plain text", "Unknown key 'Foo' ignored.", "Unknown key 'Foo' ignored."},
        {"empty", "", ""},
        {"line feeds and tabs", "a\tb\nc\n", "a\tb\nc\n"},
        {"CR LF", "one\r\ntwo\r\n", "one\ntwo\n"},
        {"a lone CR", "50%\rdone", "50%\\x0Ddone"},
        {"CR CR LF", "a\r\r\nb", "a\\x0D\nb"},
        {"CR at the end", "a\r", "a\\x0D"},
        {"an escape sequence", "\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
        {"NUL", std::string("a\0b", 3), "a\\x00b"},
        {"backspace and DEL", "ab\b\x7f", "ab\\x08\\x7F"},
        {"C1 CSI and NEL",
         "\xc2\x9b"
         "2J\xc2\x85",
         "\\u009B2J\\u0085"},
        {"C1 edges", "\xc2\x80\xc2\x9f", "\\u0080\\u009F"},
        {"no-break space and accents",
         "\xc2\xa0"
         "caf\xc3\xa9",
         "\xc2\xa0"
         "caf\xc3\xa9"},
        {"three and four bytes", "\xe2\x82\xac \xf0\x9f\x98\x80", "\xe2\x82\xac \xf0\x9f\x98\x80"},
        {"a Latin-1 byte", "caf\xe9!", "caf\\xE9!"},
        {"a lone continuation byte",
         "\x9b"
         "2J",
         "\\x9B2J"},
        {"a cut sequence at the end", "ab\xe2\x82", "ab\\xE2\\x82"},
        {"a cut sequence before ASCII", "\xe2\x82z", "\\xE2\\x82z"},
        {"overlong forms", "\xc0\xaf\xe0\x80\xaf", "\\xC0\\xAF\\xE0\\x80\\xAF"},
        {"an overlong ESC", "\xc0\x9b", "\\xC0\\x9B"},
        {"a surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80\xf5", "\\xF4\\x90\\x80\\x80\\xF5"},
        {"the highest code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        {"backslashes stay", "C:\\Program Files\\x1B", "C:\\Program Files\\x1B"},
    };
    for (const PrintableCase& c : cases) {
        EXPECT_EQ(PrintableText(c.text), c.shown) << c.name;
        // What it shows is printable already.
        EXPECT_EQ(PrintableText(c.shown), c.shown) << c.name;
    }
}

TEST(PrintableText, NoByteOfAnyControlOrBrokenSequenceSurvives) {
    for (int first = 0; first < 256; ++first) {
        // The last four are continuation bytes: after 0xC2, 0x85 and 0x9B complete a C1 control,
        // whereas 0xA0 and 0xBF complete a printable character.
        for (int second : {0x1b, 0x41, 0x85, 0x9b, 0xa0, 0xbf}) {
            const std::string text = {static_cast<char>(first), static_cast<char>(second)};
            const std::string shown = PrintableText(text);
            // Unsigned, because bytes from 0x80 up would be negative in a signed char and fail the
            // comparison with 0x20.
            for (unsigned char c : shown) {
                EXPECT_TRUE(c == '\n' || c == '\t' || (c >= 0x20 && c != 0x7f)) << first << " " << second;
            }
            // Both bytes of an encoded C1 control pass the check above, so the pair has to be
            // searched for as a whole.
            EXPECT_EQ(shown.find("\xc2\x85"), std::string::npos) << first << " " << second;
            EXPECT_EQ(shown.find("\xc2\x9b"), std::string::npos) << first << " " << second;
            EXPECT_EQ(PrintableText(shown), shown) << first << " " << second;
        }
    }
}

}  // namespace
