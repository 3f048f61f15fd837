#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sqlstore::local::tsql {

enum class TokenKind {
    Word,            // a plain name or keyword: letters, digits, _ @ # $
    BracketName,     // [name], ']]' inside stands for ']'
    QuotedName,      // "name", '""' inside stands for '"'; a string when QUOTED_IDENTIFIER is off
    String,          // 'text' or N'text', '' inside stands for '
    Number,          // 12, 1.5, .5, 1e3
    Binary,          // 0x0A1B
    Variable,        // @name
    SystemVariable,  // @@name
    Parameter,       // ? (a marker bound from execute's params)
    Symbol,          // operators and punctuation: ( ) , ; . = <> <= >= != !< !> + - * / % & | ^ ~ += -= ...
    End,
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::string value;       // names and strings unescaped; symbols and words as written
    std::size_t offset = 0;  // where it starts in the batch
    std::size_t length = 0;  // its length in the batch
    bool national = false;   // N'...'

    bool is(TokenKind k) const { return kind == k; }
    bool isSymbol(std::string_view s) const { return kind == TokenKind::Symbol && value == s; }
    // A word equal to keyword, ignoring case (bracketed names are never keywords).
    bool isWord(std::string_view keyword) const;
    // A name of any kind: plain word, [bracketed] or "quoted".
    bool isName() const {
        return kind == TokenKind::Word || kind == TokenKind::BracketName || kind == TokenKind::QuotedName;
    }
};

}  // namespace sqlstore::local::tsql
