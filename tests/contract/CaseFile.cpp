#include "tests/contract/CaseFile.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace contract {
namespace {

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool IsBlank(const std::string& text) {
    for (char ch : text)
        if (ch != ' ' && ch != '\t') return false;
    return true;
}

std::string Trimmed(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.substr(begin, end - begin);
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

class CaseParser {
public:
    CaseParser(const std::string& text, std::string file) : m_file(std::move(file)) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            m_lines.push_back(line);
        }
    }

    std::vector<ContractCase> Parse() {
        std::vector<ContractCase> cases;
        std::set<std::string> names, testNames;
        while (m_next < m_lines.size()) {
            const std::string& line = m_lines[m_next];
            if (IsBlank(line) || StartsWith(line, "#")) {
                ++m_next;
                continue;
            }
            if (!StartsWith(line, "===")) Fail("a case starts with '=== <name>'");
            ContractCase item = ParseCase();
            if (!names.insert(item.name).second || !testNames.insert(TestName(item.name)).second)
                Fail("the case name '" + item.name + "' is used twice in this file", item.line);
            cases.push_back(std::move(item));
        }
        return cases;
    }

private:
    [[noreturn]] void Fail(const std::string& what, int line = 0) const {
        const int at = line ? line : static_cast<int>(m_next) + 1;
        throw std::runtime_error(m_file + ".cases:" + std::to_string(at) + ": " + what);
    }

    ContractCase ParseCase() {
        ContractCase item;
        item.file = m_file;
        item.line = static_cast<int>(m_next) + 1;
        item.name = Trimmed(m_lines[m_next].substr(3));
        if (item.name.empty()) Fail("the case has no name");
        ++m_next;
        if (m_next < m_lines.size() && StartsWith(m_lines[m_next], "@flags")) {
            std::istringstream flags(m_lines[m_next].substr(6));
            std::string flag;
            while (flags >> flag) {
                if (flag == "local-only")
                    item.localOnly = true;
                else if (flag == "unchecked")
                    item.unchecked = true;
                else
                    Fail("unknown flag '" + flag + "' (local-only, unchecked)");
            }
            ++m_next;
        }
        for (;;) {
            item.steps.push_back(ParseStep());
            if (m_next < m_lines.size() && StartsWith(m_lines[m_next], "---")) {
                ++m_next;
                continue;
            }
            break;
        }
        return item;
    }

    CaseStep ParseStep() {
        CaseStep step;
        step.line = static_cast<int>(m_next) + 1;
        // the batch's lines joined by line breaks; the last one ends the batch without one
        while (m_next < m_lines.size() && !IsMarker(m_lines[m_next])) {
            step.batch += (step.batch.empty() ? "" : "\n") + m_lines[m_next];
            ++m_next;
        }
        if (step.batch.find_first_not_of(" \t\n") == std::string::npos) Fail("the step has no batch", step.line);
        bool ok = false, anyBlock = false;
        while (m_next < m_lines.size() && StartsWith(m_lines[m_next], ">>>")) {
            const std::string kind = Trimmed(m_lines[m_next].substr(3));
            const int blockLine = static_cast<int>(m_next) + 1;
            ++m_next;
            std::vector<std::string> body = BlockLines();
            anyBlock = true;
            if (kind == "ok") {
                if (!body.empty()) Fail("'>>> ok' takes no lines", blockLine);
                ok = true;
            } else if (kind == "rows") {
                Rows rows;
                for (const std::string& row : body) rows.push_back(SplitTabs(row));
                step.resultSets.push_back(std::move(rows));
            } else if (kind == "messages") {
                if (step.messages) Fail("a second '>>> messages' block in one step", blockLine);
                step.messages = body;
            } else if (StartsWith(kind, "error")) {
                if (step.errorNumber) Fail("a second '>>> error' block in one step", blockLine);
                std::istringstream words(kind.substr(5));
                std::string number, at, line, lineNumber, in;
                words >> number;
                if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
                    Fail("'>>> error' needs the error's number", blockLine);
                step.errorNumber = std::stol(number);
                if (words >> at) {
                    words >> line >> lineNumber;
                    if (at != "at" || line != "line" || lineNumber.empty() || lineNumber.size() > 9 ||
                        lineNumber.find_first_not_of("0123456789") != std::string::npos)
                        Fail("'>>> error N' may be followed by 'at line L' and 'in P' only", blockLine);
                    step.errorLine = std::stoi(lineNumber);
                    if (words >> in) {
                        std::getline(words >> std::ws, step.errorProcedure);
                        if (in != "in" || step.errorProcedure.empty())
                            Fail("'>>> error N' may be followed by 'at line L' and 'in P' only", blockLine);
                    }
                }
                if (body.size() != 1)
                    Fail("'>>> error N' is followed by exactly one line, the error's text", blockLine);
                step.errorText = body.front();
            } else {
                Fail("unknown block '>>> " + kind + "' (ok, rows, messages, error N)", blockLine);
            }
        }
        if (!anyBlock) Fail("the step has no '>>>' expectation", step.line);
        if (ok && (!step.resultSets.empty() || step.errorNumber)) Fail("'>>> ok' beside rows or an error", step.line);
        return step;
    }

    static bool IsMarker(const std::string& line) {
        return StartsWith(line, ">>>") || StartsWith(line, "---") || StartsWith(line, "===");
    }

    // A block's lines up to the next marker; comment lines and trailing blank lines are not part of it.
    std::vector<std::string> BlockLines() {
        std::vector<std::string> body;
        while (m_next < m_lines.size() && !IsMarker(m_lines[m_next])) {
            if (!StartsWith(m_lines[m_next], "#")) body.push_back(m_lines[m_next]);
            ++m_next;
        }
        while (!body.empty() && IsBlank(body.back())) body.pop_back();
        return body;
    }

    std::string m_file;
    std::vector<std::string> m_lines;
    std::size_t m_next = 0;
};

}  // namespace

std::vector<ContractCase> ParseCases(const std::string& text, const std::string& file) {
    return CaseParser(text, file).Parse();
}

std::vector<ContractCase> LoadCaseFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string file = std::filesystem::path(path).stem().string();
    if (!in) throw std::runtime_error(file + ".cases: cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return ParseCases(text.str(), file);
}

bool MatchesPattern(const std::string& pattern, const std::string& text) {
    // greedy-free matching of '%' runs: the classic two-pointer walk with one backtrack point
    std::size_t p = 0, t = 0, star = std::string::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '%') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p, ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '%') ++p;
    return p == pattern.size();
}

std::string TestName(const std::string& name) {
    std::string result;
    bool gap = false;
    for (unsigned char ch : name) {
        if (std::isalnum(ch)) {
            if (gap && !result.empty()) result += '_';
            result += static_cast<char>(ch);
            gap = false;
        } else {
            gap = true;
        }
    }
    return result.empty() ? "case" : result;
}

}  // namespace contract
