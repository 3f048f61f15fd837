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
    if (name.empty()) throw engine::EngineError("The " + what + " name must not be empty.");
    if (name.size() > 128)
        throw engine::EngineError("The " + what + " name that starts with '" + std::string(name.substr(0, 32)) +
                                  "' is too long. Maximum length is 128.");
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) throw engine::EngineError("The " + what + " name contains a control character.");
    if (IsReservedName(name))
        throw engine::EngineError("The " + what + " name '" + std::string(name) + "' is reserved.");
}

void ThrowMissingOrDenied(std::string_view action, std::string_view name) {
    throw engine::EngineError("Cannot " + std::string(action) + " '" + std::string(name) +
                                  "', because it does not exist or you do not have permission.",
                              "42000", 15151);
}

}  // namespace sqlstore::local::server
