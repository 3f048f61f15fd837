#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/afx/NoCase.h"

namespace dbu {

// The keys of one command line. Each argument is given as the framework hands it over:
// without its leading '/' or '-', and flagged when it had one. A flagged argument is a key:
//   Key        present, empty value
//   Key:Value  or  Key=Value   (the first ':' or '=' ends the name; the value keeps its blanks)
//   -Key=Value                 (the second '-' of "--Key=Value")
// Names ignore case; the last of a repeated key wins; unflagged arguments are not keys.
class CommandLineKeys {
public:
    void Add(std::string_view param, bool flag);
    // Every argument of the process's command line, as the framework parses it.
    static CommandLineKeys FromProcess();

    bool Has(std::string_view key) const { return m_keys.find(key) != m_keys.end(); }
    std::optional<std::string> Find(std::string_view key) const;
    // The names of the keys given, as the first of each spelt them, in name order.
    std::vector<std::string> Names() const;

private:
    std::map<std::string, std::string, NoCaseLess> m_keys;
};

}  // namespace dbu
