#include "libs/sqlstore/local/server/Names.h"

#include "libs/sqlstore/engine/Engine.h"

namespace sqlstore::local::server {

std::string FoldCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

bool NamesEqual(std::string_view a, std::string_view b) { return a.size() == b.size() && FoldCase(a) == FoldCase(b); }

bool IsReservedName(std::string_view name) {
    return name.size() >= kReservedPrefix.size() && NamesEqual(name.substr(0, kReservedPrefix.size()), kReservedPrefix);
}

void CheckName(std::string_view name, std::string_view kind) {
    const std::string what(kind);
    if (name.empty())
        throw engine::EngineError("An object or column name is missing or empty. For SELECT INTO statements, verify each "
                                  "column has a name. For other statements, look for empty alias names. Aliases defined "
                                  "as \"\" or [] are not allowed. Change the alias to a valid name.",
                                  "42000", 1038);
    // the server's limit counts characters, not bytes
    std::size_t characters = 0, cut = name.size();
    for (std::size_t i = 0; i < name.size(); ++i)
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80 && characters++ == 128)
            cut = i;
    if (characters > 128)
        throw engine::EngineError("The identifier that starts with '" + std::string(name.substr(0, cut)) +
                                      "' is too long. Maximum length is 128.",
                                  "42000", 103);
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f)
            throw engine::EngineError("A " + what + " name with a control character is not supported by the local engine.",
                                      "42000", 40517);
    if (IsReservedName(name))
        throw engine::EngineError("The " + what + " name '" + std::string(name) +
                                      "', kept for the local engine's own objects, is not supported by the local engine.",
                                  "42000", 40517);
}

void ThrowMissingOrDenied(std::string_view action, std::string_view name) {
    throw engine::EngineError("Cannot " + std::string(action) + " '" + std::string(name) +
                                  "', because it does not exist or you do not have permission.",
                              "42000", 15151);
}

}  // namespace sqlstore::local::server
