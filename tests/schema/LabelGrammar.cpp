#include "tests/schema/LabelGrammar.h"

#include <cctype>

namespace schematest {

namespace {

constexpr const char* kFlag = "#NO_SET_BULK_TRAVERSED#";

class Reader {
public:
    explicit Reader(const std::string& text) : m_text(text) {}

    bool Take(const std::string& token) {
        if (m_text.compare(m_at, token.size(), token) != 0) return false;
        m_at += token.size();
        return true;
    }
    bool Name(std::string& name) {
        const std::size_t start = m_at;
        while (m_at < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '_'))
            ++m_at;
        if (m_at == start || std::isdigit(static_cast<unsigned char>(m_text[start]))) return false;
        name = m_text.substr(start, m_at - start);
        return true;
    }
    bool AtEnd() const { return m_at == m_text.size(); }

private:
    const std::string& m_text;
    std::size_t m_at = 0;
};

}  // namespace

std::optional<Label> ParseLabel(const std::string& text) {
    Reader in(text);
    Label label;
    label.traversed = in.Take(kFlag);
    if (!in.Name(label.table)) return std::nullopt;
    if (in.AtEnd()) return label;
    for (bool first = true;; first = false) {
        if (!first) {
            std::string child;
            if (!in.Name(child) || child != label.table) return std::nullopt;
        }
        LabelLink link;
        if (!in.Take("(")) return std::nullopt;
        do {
            std::string column;
            if (!in.Take("[") || !in.Name(column) || !in.Take("]")) return std::nullopt;
            link.columns.push_back(column);
        } while (in.Take(","));
        if (!in.Take(")") || !in.Take("<-") || !in.Name(link.parent)) return std::nullopt;
        label.links.push_back(std::move(link));
        if (in.AtEnd()) return label;
        if (!in.Take(",")) return std::nullopt;
    }
}

}  // namespace schematest
