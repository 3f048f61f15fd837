/*
 * Supplies SQLite with T-SQL string functions that count in characters although the text is stored
 * as UTF-8 bytes. Each SQL function hands a lambda to CallFunction, which passes it the arguments;
 * the lambda tests for NULL first, then reads values through Text and Number. Character positions
 * are turned into byte offsets before the text is cut or searched, and CHARINDEX turns its result
 * back into characters. CHARINDEX and REPLACE share one search, so they agree on what counts as a
 * match. No state is kept between calls, and a handle knows the functions only after
 * RegisterStringFunctions has run on it.
 */
#include "libs/sqlstore/local/tsql/functions/StringFunctions.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/CaseFolding.h"
#include "libs/sqlstore/local/server/CodePage1252.h"
#include "libs/sqlstore/local/tsql/functions/FunctionCall.h"
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"

namespace sqlstore::local::tsql {

namespace {

// A value as a function argument that is a number.
std::int64_t Number(const SqlValue& value) {
    // The result stays 64 bits wide, so callers must check the range before they narrow it.
    return ConvertValue(value, DataType{"bigint", {}, {}}, false).integer;
}

// Binary values give their raw bytes. A value without a text form becomes an empty string, so a
// caller that must answer NULL has to test isNull beforehand.
std::string Text(const SqlValue& value) {
    if (value.type == SqlValue::Type::Blob) return value.text;
    return value.ToText().value_or("");
}

// UTF-8 marks the second and later bytes of a character with the top bits 10. Ä is C3 84: C3 masks
// to C0 and starts a character, 84 masks to 80 and continues it.
bool IsContinuation(char ch) {
    return (static_cast<unsigned char>(ch) & 0xC0) == 0x80;
}

// The byte offset of character n (0-based) of the text, or its size.
std::size_t ByteOffset(const std::string& text, std::size_t character) {
    std::size_t i = 0;
    // Only bytes that start a character raise the count. In "aÄb", character 2 is found at byte 3,
    // since Ä takes bytes 1 and 2.
    for (std::size_t seen = 0; i < text.size(); ++i) {
        if (!IsContinuation(text[i]) && seen++ == character) return i;
    }
    return text.size();
}

std::string Utf8(std::uint32_t code) {
    std::string out;
    server::AppendCharacter(out, code);
    return out;
}

// The first character's code point; a byte that starts no valid sequence stands for itself.
std::uint32_t FirstCodePoint(const std::string& text) {
    std::size_t at = 0;
    const char32_t code = server::NextCharacter(text, at);
    // NextCharacter reports a stray byte as kStrayByte plus its value, so the subtraction gives
    // the byte back. Both callers rule out empty text first.
    return code >= server::kStrayByte ? code - server::kStrayByte : code;
}

// The length is measured in the text, not taken from the needle, because two letters that fold
// alike need not take the same number of bytes.
struct Match {
    std::size_t at;      // bytes into the text
    std::size_t length;  // bytes of the text it covers
};

// The first match of needle at or after byte from; without case counting, letters match in
// either case, Ä as ä.
std::optional<Match> Find(const std::string& haystack, const std::string& needle, std::size_t from,
                          bool caseSensitive) {
    // An empty needle counts as not found, so CHARINDEX answers 0 for it.
    if (needle.empty()) return std::nullopt;
    if (caseSensitive) {
        // Comparing bytes is enough here: a valid UTF-8 needle cannot match from the middle of a
        // character.
        const std::size_t at = haystack.find(needle, from);
        return at == std::string::npos ? std::nullopt : std::optional<Match>(Match{at, needle.size()});
    }
    for (std::size_t start = from; start < haystack.size();) {
        std::size_t h = start;
        std::size_t n = 0;
        bool same = true;
        while (same && n < needle.size()) {
            // The size check must come first: the text may end before the needle does, and then
            // this start is no match.
            same = h < haystack.size() && server::FoldedCase(server::NextCharacter(haystack, h)) ==
                                              server::FoldedCase(server::NextCharacter(needle, n));
        }
        if (same) return Match{start, h - start};
        // Advances by a whole character, so a match never starts inside one.
        server::NextCharacter(haystack, start);
    }
    return std::nullopt;
}

// Reads an optional 0/1 argument; an absent one counts as false. REPLICATE uses it for its (max)
// flag too.
bool SensitiveFlag(const FunctionArgs& a, std::size_t index) {
    return a.size() > index && a[index].IsTrue();
}

// Either bracket of a pair selects that pair, and quote characters close themselves. More than 128
// characters, or a delimiter that is not exactly one byte, gives NULL.
DBU_FUNCTION(QuoteName) {
    CallFunction(ctx, argc, argv, [](const FunctionArgs& a) {
        if (a[0].isNull() || (a.size() > 1 && a[1].isNull())) return SqlValue::Null();
        const std::string text = Text(a[0]);
        if (CharacterCount(text) > 128) return SqlValue::Null();
        const std::string quote = a.size() > 1 ? Text(a[1]) : "[";
        if (quote.size() != 1) return SqlValue::Null();
        char open = quote[0], close = 0;
        switch (open) {
            case '[':
            case ']':
                open = '[', close = ']';
                break;
            case '(':
            case ')':
                open = '(', close = ')';
                break;
            case '<':
            case '>':
                open = '<', close = '>';
                break;
            case '{':
            case '}':
                open = '{', close = '}';
                break;
            case '"':
            case '\'':
            case '`':
                close = open;
                break;
            default:
                return SqlValue::Null();
        }
        std::string result(1, open);
        // Only the closing delimiter is doubled: a]b becomes [a]]b]. Going byte by byte is fine
        // because the delimiters are ASCII and never occur inside a multi-byte character.
        for (char ch : text) {
            result += ch;
            if (ch == close) result += ch;
        }
        return SqlValue::Text(result + close);
    });
}

DBU_FUNCTION(Char) {
    CallFunction(ctx, argc, argv, [](const FunctionArgs& a) {
        if (a[0].isNull()) return SqlValue::Null();
        const std::int64_t code = Number(a[0]);
        // Must precede the cast below, which would wrap 256 to 0.
        if (code < 0 || code > 255) return SqlValue::Null();
        return SqlValue::Text(Utf8(server::FromCodePage1252(static_cast<unsigned char>(code))));
    });
}

DBU_FUNCTION(NChar) {
    CallFunction(ctx, argc, argv, [](const FunctionArgs& a) {
        if (a[0].isNull()) return SqlValue::Null();
        const std::int64_t code = Number(a[0]);
        // UCS-2 without supplementary characters, as under the default collation
        if (code < 0 || code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF)) return SqlValue::Null();
        return SqlValue::Text(Utf8(static_cast<std::uint32_t>(code)));
    });
}

DBU_FUNCTION(Ascii) {
    CallFunction(ctx, argc, argv, [](const FunctionArgs& a) {
        if (a[0].isNull()) return SqlValue::Null();
        const std::string text = Text(a[0]);
        if (text.empty()) return SqlValue::Null();
        // Binary input skips the code page: its first byte is the answer, so 0xC4 gives 196.
        if (a[0].type == SqlValue::Type::Blob) return SqlValue::Int(static_cast<unsigned char>(text[0]));
        // a character the code page lacks becomes '?', as in a conversion to varchar
        return SqlValue::Int(server::ToCodePage1252(FirstCodePoint(text)).value_or('?'));
    });
}

DBU_FUNCTION(Unicode) {
    CallFunction(ctx, argc, argv, [](const FunctionArgs& a) {
        if (a[0].isNull()) return SqlValue::Null();
        const std::string text = Text(a[0]);
        if (text.empty()) return SqlValue::Null();
        return SqlValue::Int(FirstCodePoint(text));
    });
}

// Replaces length characters from the 1-based start. For ('abcdef', 2, 3, 'xy'), from is 1 and to
// is 4, which gives 'axyef'. The fourth argument is not tested for NULL, unlike the first three.
DBU_FUNCTION(Stuff) {
    CallFunction(ctx, argc, argv, [](const FunctionArgs& a) {
        if (a[0].isNull() || a[1].isNull() || a[2].isNull()) return SqlValue::Null();
        const std::string text = Text(a[0]);
        const std::int64_t start = Number(a[1]);
        const std::int64_t length = Number(a[2]);
        const auto characters = static_cast<std::int64_t>(CharacterCount(text));
        // Start must lie on an existing character, so empty text always gives NULL.
        if (start < 1 || start > characters || length < 0) return SqlValue::Null();
        const std::size_t from = ByteOffset(text, static_cast<std::size_t>(start - 1));
        const std::size_t to = ByteOffset(text, static_cast<std::size_t>(std::min(start - 1 + length, characters)));
        return SqlValue::Text(text.substr(0, from) + Text(a[3]) + text.substr(to));
    });
}

DBU_FUNCTION(Replicate) {
    // tsql_replicate(text, count, max): without (max) the result stops at 8,000 bytes
    CallFunction(ctx, argc, argv, [](const FunctionArgs& a) {
        if (a[0].isNull() || a[1].isNull()) return SqlValue::Null();
        const std::int64_t count = Number(a[1]);
        if (count < 0) return SqlValue::Null();
        const std::string unit = Text(a[0]);
        const bool isMax = SensitiveFlag(a, 2);
        constexpr std::size_t kLimit = 8000, kMaxLimit = 100'000'000;
        std::string result;
        // An empty unit skips the loop, which would otherwise run count times without adding
        // anything.
        for (std::int64_t i = 0; i < count && !unit.empty(); ++i) {
            if (result.size() + unit.size() > (isMax ? kMaxLimit : kLimit)) {
                // A (max) result is refused rather than shortened, unlike the plain one below.
                if (isMax) throw errors::NotSupported("A REPLICATE result over 100,000,000 bytes");
                // The unit that crosses the limit is added first, so result[cut] exists when the
                // cut looks for a character's start. With '€' (3 bytes), 2,666 copies make 7,998
                // bytes and one more makes 8,001; the cut moves back from 8,000 to 7,998 and
                // leaves no partial character.
                result += unit;
                std::size_t cut = kLimit;
                while (cut > 0 && IsContinuation(result[cut])) --cut;
                result.resize(cut);
                break;
            }
            result += unit;
        }
        return SqlValue::Text(std::move(result));
    });
}

DBU_FUNCTION(CharIndex) {
    // tsql_charindex(needle, haystack [, start [, case-sensitive]])
    CallFunction(ctx, argc, argv, [](const FunctionArgs& a) {
        if (a[0].isNull() || a[1].isNull() || (a.size() > 2 && a[2].isNull())) return SqlValue::Null();
        std::int64_t from = a.size() > 2 ? Number(a[2]) : 1;
        // A start of zero or below searches from the first character.
        if (from < 1) from = 1;
        const std::string haystack = Text(a[1]);
        // A start past the end finds nothing; this also covers an empty haystack.
        if (from > static_cast<std::int64_t>(CharacterCount(haystack))) return SqlValue::Int(0);
        const auto match =
            Find(haystack, Text(a[0]), ByteOffset(haystack, static_cast<std::size_t>(from - 1)), SensitiveFlag(a, 3));
        if (!match) return SqlValue::Int(0);
        // The match is a byte offset, so the characters before it are counted: 'b' in 'aÄb'
        // matches at byte 3, after 2 characters, and the answer is 3.
        return SqlValue::Int(
            static_cast<std::int64_t>(CharacterCount(std::string_view(haystack).substr(0, match->at))) + 1);
    });
}

DBU_FUNCTION(Upper) {
    CallFunction(ctx, argc, argv, [](const FunctionArgs& a) {
        // SQLite's built-in upper() changes only ASCII letters by default, so the conversion goes
        // through the server's own routine.
        return a[0].isNull() ? SqlValue::Null() : SqlValue::Text(server::UpperCase(Text(a[0])));
    });
}

DBU_FUNCTION(Lower) {
    CallFunction(ctx, argc, argv, [](const FunctionArgs& a) {
        return a[0].isNull() ? SqlValue::Null() : SqlValue::Text(server::LowerCase(Text(a[0])));
    });
}

DBU_FUNCTION(Replace) {
    // tsql_replace(text, search, with [, case-sensitive])
    CallFunction(ctx, argc, argv, [](const FunctionArgs& a) {
        if (a[0].isNull() || a[1].isNull() || a[2].isNull()) return SqlValue::Null();
        const std::string text = Text(a[0]), search = Text(a[1]), with = Text(a[2]);
        if (search.empty()) return SqlValue::Text(text);
        const bool caseSensitive = SensitiveFlag(a, 3);
        std::string result;
        std::size_t pos = 0;
        while (true) {
            const auto match = Find(text, search, pos, caseSensitive);
            if (!match) break;
            result.append(text, pos, match->at - pos);
            result += with;
            // Continues after the matched bytes of the source, so inserted text is never searched
            // again: replacing 'a' by 'aa' in 'aa' gives 'aaaa' and ends.
            pos = match->at + match->length;
        }
        result.append(text, pos);
        return SqlValue::Text(std::move(result));
    });
}

}  // namespace

// SQLite picks a function by name and argument count, so each accepted count needs its own row.
// The functions rely on this: they index required arguments unchecked and test a.size() only for
// optional ones. A new optional argument needs both a row and such a test.
void RegisterStringFunctions(sqlite3* db) {
    struct Entry {
        const char* name;
        int args;
        SqliteFunction function;
    };
    static constexpr Entry kEntries[] = {
        {"tsql_quotename", 1, QuoteName}, {"tsql_quotename", 2, QuoteName}, {"tsql_char", 1, Char},
        {"tsql_nchar", 1, NChar},         {"tsql_ascii", 1, Ascii},         {"tsql_unicode", 1, Unicode},
        {"tsql_stuff", 4, Stuff},         {"tsql_replicate", 3, Replicate}, {"tsql_charindex", 2, CharIndex},
        {"tsql_charindex", 3, CharIndex}, {"tsql_charindex", 4, CharIndex}, {"tsql_replace", 3, Replace},
        {"tsql_replace", 4, Replace},     {"tsql_upper", 1, Upper},         {"tsql_lower", 1, Lower},
    };
    for (const Entry& entry : kEntries) RegisterFunction(db, entry.name, entry.args, entry.function, nullptr, true);
}

}  // namespace sqlstore::local::tsql
