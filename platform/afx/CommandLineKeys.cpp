#include "platform/afx/CommandLineKeys.h"

#include "platform/afx/CommandLine.h"

namespace dbu {

namespace {

class Collector : public CCommandLineInfo {
public:
    explicit Collector(CommandLineKeys& keys) : m_keys(keys) {}
    void ParseParam(const char* param, BOOL bFlag, BOOL) override { m_keys.Add(param ? param : "", bFlag != FALSE); }

private:
    CommandLineKeys& m_keys;
};

}  // namespace

void CommandLineKeys::Add(std::string_view param, bool flag) {
    if (!flag) return;
    if (!param.empty() && param.front() == '-') param.remove_prefix(1);
    std::size_t separator = param.find_first_of(":=");
    std::string_view name = param.substr(0, separator);
    if (name.empty()) return;
    std::string_view value = separator == std::string_view::npos ? std::string_view() : param.substr(separator + 1);
    m_keys.insert_or_assign(std::string(name), std::string(value));
}

CommandLineKeys CommandLineKeys::FromProcess() {
    CommandLineKeys keys;
    Collector collector(keys);
    AfxParseCommandLine(collector);
    return keys;
}

std::optional<std::string> CommandLineKeys::Find(std::string_view key) const {
    auto found = m_keys.find(key);
    if (found == m_keys.end()) return std::nullopt;
    return found->second;
}

std::vector<std::string> CommandLineKeys::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : m_keys) names.push_back(entry.first);
    return names;
}

}  // namespace dbu
