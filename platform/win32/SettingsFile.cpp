#include "platform/win32/SettingsFile.h"

#include <cerrno>

#include "platform/afx/NoCase.h"
#include "platform/win32/UniqueFd.h"

namespace dbu {

namespace {

constexpr std::string_view kBlanks = " \t\v\f\r";

std::string_view TrimBlanks(std::string_view text) {
    std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

}  // namespace

SettingsFile SettingsFile::Load(const std::string& path) {
    SettingsFile file;
    RegularFile opened = OpenRegularFile(path.c_str());
    if (!opened.IsOpen()) {
        bool missing = !opened.notRegular && (opened.error == ENOENT || opened.error == ENOTDIR);
        file.m_status = missing ? Status::Missing : Status::Unreadable;
        return file;
    }
    std::string text;
    if (!ReadAll(opened.fd.Get(), text)) {
        file.m_status = Status::Unreadable;
        return file;
    }
    return FromText(text);
}

SettingsFile SettingsFile::FromText(std::string_view text) {
    SettingsFile file;
    file.m_status = Status::Loaded;
    bool inGeneral = true;  // entries before any section belong to [General]
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        std::string_view content = TrimBlanks(line);
        if (content.empty() || content.front() == ';' || content.front() == '#') continue;
        if (content.front() == '[') {
            std::size_t close = content.find(']');
            std::string_view section =
                close == std::string_view::npos ? content.substr(1) : content.substr(1, close - 1);
            inGeneral = CompareNoCase(TrimBlanks(section), "General") == 0;
            continue;
        }
        std::size_t equals = line.find('=');
        if (!inGeneral || equals == std::string_view::npos) continue;
        std::string_view name = TrimBlanks(line.substr(0, equals));
        if (name.empty()) continue;
        std::string_view value = line.substr(equals + 1);
        // A NUL cannot stand in a setting: the value is refused, not cut short.
        if (value.find('\0') != std::string_view::npos) {
            file.m_values.erase(std::string(name));
            continue;
        }
        file.m_values.insert_or_assign(std::string(name), std::string(line.substr(equals + 1)));
    }
    return file;
}

std::optional<std::string> SettingsFile::GetValue(std::string_view name) const {
    auto found = m_values.find(name);
    if (found == m_values.end()) return std::nullopt;
    return found->second;
}

}  // namespace dbu
