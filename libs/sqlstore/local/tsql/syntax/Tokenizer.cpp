/*
 * Splits a T-SQL batch into tokens in a single pass from left to right. Run skips blanks and
 * comments, lets Next pick the token kind from the first characters, and repeats until the text
 * ends. The methods share one position: each starts reading there and leaves it just past what it
 * consumed. Unclosed comments or quotes and unknown characters throw, so a caller gets either the
 * whole list or none.
 */
#include "libs/sqlstore/local/tsql/syntax/Tokenizer.h"

#include <cctype>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

#include "platform/afx/NoCase.h"

namespace sqlstore::local::tsql {

bool Token::isWord(std::string_view keyword) const {
    if (kind != TokenKind::Word || value.size() != keyword.size()) return false;
    return dbu::EqualsNoCase(value, keyword);
}

namespace {

bool IsWordStart(char ch) {
    // The character functions are undefined for negative char values, hence the cast. Bytes from
    // 0x80 up count as letters, which keeps multi-byte characters in names whole.
    const auto c = static_cast<unsigned char>(ch);
    return std::isalpha(c) || ch == '_' || ch == '#' || c >= 0x80;
}

bool IsWordChar(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return std::isalnum(c) || ch == '_' || ch == '#' || ch == '$' || ch == '@' || c >= 0x80;
}

bool IsDigit(char ch) {
    return std::isdigit(static_cast<unsigned char>(ch)) != 0;
}

// Holds only a view, so the batch must outlive the scan.
class Scanner {
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    std::vector<Token> Run() {
        std::vector<Token> tokens;
        while (true) {
            SkipSpaceAndComments();
            Token token;
            token.offset = m_pos;
            if (m_pos >= m_text.size()) {
                // The closing End token has length 0 and the batch size as its offset, so the list
                // is never empty, even for a blank batch.
                tokens.push_back(token);
                return tokens;
            }
            Next(token);
            // Measures the source, not the value: N'it''s' has length 8 while its value it's has 4
            // characters.
            token.length = m_pos - token.offset;
            tokens.push_back(std::move(token));
        }
    }

private:
    // Yields a null character past the end, so lookahead needs no bounds check of its own.
    char At(std::size_t i) const { return i < m_text.size() ? m_text[i] : '\0'; }

    void SkipSpaceAndComments() {
        while (m_pos < m_text.size()) {
            const char ch = m_text[m_pos];
            if (std::isspace(static_cast<unsigned char>(ch))) {
                ++m_pos;
            } else if (ch == '-' && At(m_pos + 1) == '-') {
                while (m_pos < m_text.size() && m_text[m_pos] != '\n') ++m_pos;
            } else if (ch == '/' && At(m_pos + 1) == '*') {
                SkipBlockComment();
            } else {
                return;
            }
        }
    }

    void SkipBlockComment() {
        int depth = 0;
        while (m_pos < m_text.size()) {
            if (m_text[m_pos] == '/' && At(m_pos + 1) == '*') {
                ++depth;
                m_pos += 2;
            } else if (m_text[m_pos] == '*' && At(m_pos + 1) == '/') {
                m_pos += 2;
                if (--depth == 0) return;
            } else {
                ++m_pos;
            }
        }
        throw errors::MissingEndComment();
    }

    // Text up to the closing quote; a doubled quote stands for one.
    std::string Quoted(char close) {
        // The opening quote is already consumed, so the error text begins after it.
        const std::size_t start = m_pos;
        std::string value;
        while (m_pos < m_text.size()) {
            const char ch = m_text[m_pos++];
            if (ch == close) {
                // Only the next character tells a doubled quote from the closing one: [a]]b] gives
                // a]b. At the end of the batch the lookahead matches nothing, so the last quote
                // closes.
                if (At(m_pos) == close) {
                    value += close;
                    ++m_pos;
                    continue;
                }
                return value;
            }
            value += ch;
        }
        throw errors::UnclosedQuotationMark(m_text.substr(start));
    }

    // The order of the tests matters: N'...' must come before words, 0x before numbers, and a dot
    // followed by a digit before symbols. Requires a position inside the text.
    void Next(Token& token) {
        const char ch = m_text[m_pos];
        if ((ch == 'N' || ch == 'n') && At(m_pos + 1) == '\'') {
            m_pos += 2;
            token.kind = TokenKind::String;
            token.national = true;
            token.value = Quoted('\'');
        } else if (ch == '\'') {
            ++m_pos;
            token.kind = TokenKind::String;
            token.value = Quoted('\'');
        } else if (ch == '[') {
            ++m_pos;
            token.kind = TokenKind::BracketName;
            token.value = Quoted(']');
        } else if (ch == '"') {
            ++m_pos;
            token.kind = TokenKind::QuotedName;
            token.value = Quoted('"');
        } else if (ch == '0' && (At(m_pos + 1) == 'x' || At(m_pos + 1) == 'X')) {
            const std::size_t start = m_pos;
            m_pos += 2;
            while (std::isxdigit(static_cast<unsigned char>(At(m_pos)))) ++m_pos;
            token.kind = TokenKind::Binary;
            token.value = std::string(m_text.substr(start, m_pos - start));
        } else if (IsDigit(ch) || (ch == '.' && IsDigit(At(m_pos + 1)))) {
            Number(token);
        } else if (ch == '@') {
            const std::size_t start = m_pos;
            const bool system = At(m_pos + 1) == '@';
            m_pos += system ? 2 : 1;
            while (m_pos < m_text.size() && IsWordChar(m_text[m_pos])) ++m_pos;
            token.kind = system ? TokenKind::SystemVariable : TokenKind::Variable;
            token.value = std::string(m_text.substr(start, m_pos - start));
            // The value keeps its @ or @@, so a size equal to that prefix means no name followed.
            if (token.value.size() == (system ? 2u : 1u)) throw errors::IncorrectSyntaxNear(token.value);
        } else if (IsWordStart(ch)) {
            const std::size_t start = m_pos;
            while (m_pos < m_text.size() && IsWordChar(m_text[m_pos])) ++m_pos;
            token.kind = TokenKind::Word;
            token.value = std::string(m_text.substr(start, m_pos - start));
        } else if (ch == '?') {
            ++m_pos;
            token.kind = TokenKind::Parameter;
            token.value = "?";
        } else {
            Symbol(token);
        }
    }

    void Number(Token& token) {
        const std::size_t start = m_pos;
        while (IsDigit(At(m_pos))) ++m_pos;
        if (At(m_pos) == '.') {
            ++m_pos;
            while (IsDigit(At(m_pos))) ++m_pos;
        }
        // An exponent counts only if a digit follows, so "1e" gives the number 1 and the word e.
        if ((At(m_pos) == 'e' || At(m_pos) == 'E') &&
            (IsDigit(At(m_pos + 1)) || ((At(m_pos + 1) == '+' || At(m_pos + 1) == '-') && IsDigit(At(m_pos + 2))))) {
            // Passes the e and either the sign or the first digit: in 2e-10 the loop then reads
            // 10, in 2e10 just the 0.
            m_pos += 2;
            while (IsDigit(At(m_pos))) ++m_pos;
        }
        token.kind = TokenKind::Number;
        token.value = std::string(m_text.substr(start, m_pos - start));
    }

    void Symbol(Token& token) {
        static constexpr std::string_view kTwo[] = {
            "<>", "<=", ">=", "!=", "!<", "!>", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "::"};
        token.kind = TokenKind::Symbol;
        const std::string_view rest = m_text.substr(m_pos);
        // Pairs are tried first, otherwise <= would split into < and =. In "a<-1" no pair matches,
        // so < and - become separate tokens.
        for (std::string_view two : kTwo) {
            if (rest.substr(0, 2) == two) {
                token.value = std::string(two);
                m_pos += 2;
                return;
            }
        }
        static constexpr std::string_view kOne = "(),;.=<>+-*/%&|^~{}:!";
        if (kOne.find(rest[0]) == std::string_view::npos) throw errors::IncorrectSyntaxNear(std::string(1, rest[0]));
        token.value = std::string(1, rest[0]);
        ++m_pos;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

}  // namespace

// Tokens own their text and can outlive the batch, but their offsets mean something only against
// this same string.
std::vector<Token> Tokenize(std::string_view batch) {
    return Scanner(batch).Run();
}

}  // namespace sqlstore::local::tsql
