#pragma once

#include "platform/afx/NoCase.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace dbu {

// A per-user settings file in INI form, standing for one registry key.
//
//   # comment            ; comment
//   Datasource=Quillex   (before any section, or under [General])
//
// Names ignore case; the last of a repeated name wins. A value is the text after the
// first '=' as it stands (blanks kept, a CR of a CR LF line end dropped): callers trim.
// Comments stand on lines of their own: a '#' after a value is part of the value. A value
// holding a NUL byte is refused (as if the name were missing). Anything but a regular file
// is unreadable, and is never opened in a way that could block.
// Entries under other sections are not read.
class SettingsFile {
public:
    enum class Status { Loaded, Missing, Unreadable };

    // Reads the whole file once; the file is not kept open.
    static SettingsFile Load(const std::string& path);
    static SettingsFile FromText(std::string_view text);

    Status GetStatus() const { return m_status; }
    bool IsLoaded() const { return m_status == Status::Loaded; }
    std::optional<std::string> GetValue(std::string_view name) const;

private:
    Status m_status = Status::Missing;
    std::map<std::string, std::string, NoCaseLess> m_values;
};

}  // namespace dbu
