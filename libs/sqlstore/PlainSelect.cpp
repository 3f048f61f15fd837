#include "libs/sqlstore/PlainSelect.h"

#include "libs/apputil/CaseInsensitive.h"

namespace sqlstore {

namespace {

bool IsSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\v' || ch == '\f';
}

bool IsNameStart(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_' || ch == '#';
}

bool IsNamePart(char ch) {
    return IsNameStart(ch) || (ch >= '0' && ch <= '9') || ch == '@' || ch == '$';
}

class Scanner {
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    void SkipSpace() {
        while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) ++m_pos;
    }
    bool AtEnd() const { return m_pos >= m_text.size(); }
    std::size_t Position() const { return m_pos; }
    bool Take(char ch) {
        if (AtEnd() || m_text[m_pos] != ch) return false;
        ++m_pos;
        return true;
    }

    // A bare word; its text, or empty when there is none here.
    std::string_view Word() {
        const std::size_t start = m_pos;
        if (AtEnd() || !IsNameStart(m_text[m_pos])) return {};
        while (m_pos < m_text.size() && IsNamePart(m_text[m_pos])) ++m_pos;
        return m_text.substr(start, m_pos - start);
    }

    // One part of a name: bare, [bracketed] or "quoted"; its unquoted text.
    std::optional<std::string> NamePart() {
        if (AtEnd()) return std::nullopt;
        const char open = m_text[m_pos];
        if (open == '[' || open == '"') {
            const char close = open == '[' ? ']' : '"';
            std::string name;
            for (std::size_t i = m_pos + 1; i < m_text.size(); ++i) {
                if (m_text[i] != close) {
                    name += m_text[i];
                } else if (i + 1 < m_text.size() && m_text[i + 1] == close) {
                    name += close;
                    ++i;
                } else {
                    m_pos = i + 1;
                    if (name.empty()) return std::nullopt;
                    return name;
                }
            }
            return std::nullopt;
        }
        const std::string_view word = Word();
        if (word.empty() || IsReserved(word)) return std::nullopt;
        return std::string(word);
    }

    // A dotted name; the last part's unquoted text.
    std::optional<std::string> Name() {
        std::optional<std::string> part = NamePart();
        while (part && Take('.')) part = NamePart();
        return part;
    }

    std::string_view Slice(std::size_t from, std::size_t to) const { return m_text.substr(from, to - from); }

private:
    static bool IsReserved(std::string_view word) {
        for (const char* reserved : {"SELECT", "FROM", "WHERE", "ORDER", "GROUP", "HAVING", "UNION", "DISTINCT", "TOP",
                                     "ALL", "AS", "INTO", "JOIN", "WITH", "FOR", "OPTION", "NULL"}) {
            if (apputil::EqualsNoCase(word, reserved)) return true;
        }
        return false;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

}  // namespace

std::optional<PlainSelect> ParsePlainSelect(std::string_view query) {
    Scanner scan(query);
    PlainSelect result;

    scan.SkipSpace();
    const std::size_t start = scan.Position();
    if (!apputil::EqualsNoCase(scan.Word(), "SELECT")) return std::nullopt;
    do {
        scan.SkipSpace();
        std::optional<std::string> column = scan.Name();
        if (!column) return std::nullopt;
        result.columns.push_back(std::move(*column));
        scan.SkipSpace();
    } while (scan.Take(','));

    if (!apputil::EqualsNoCase(scan.Word(), "FROM")) return std::nullopt;
    scan.SkipSpace();
    const std::size_t tableStart = scan.Position();
    if (!scan.Name()) return std::nullopt;
    const std::size_t tableEnd = scan.Position();
    scan.SkipSpace();
    scan.Take(';');
    scan.SkipSpace();
    if (!scan.AtEnd()) return std::nullopt;

    result.table = std::string(scan.Slice(tableStart, tableEnd));
    result.select = std::string(scan.Slice(start, tableEnd));
    return result;
}

}  // namespace sqlstore
