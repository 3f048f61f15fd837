#include "libs/sqlstore/local/server/Names.h"

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::server {

std::string FoldCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

bool NamesEqual(std::string_view a, std::string_view b) {
    return a.size() == b.size() && FoldCase(a) == FoldCase(b);
}

bool IsReservedName(std::string_view name) {
    return name.size() >= kReservedPrefix.size() && NamesEqual(name.substr(0, kReservedPrefix.size()), kReservedPrefix);
}

void CheckName(std::string_view name, std::string_view kind) {
    const std::string what(kind);
    if (name.empty()) throw tsql::errors::EmptyName();
    // the server's limit counts characters, not bytes
    std::size_t characters = 0, cut = name.size();
    for (std::size_t i = 0; i < name.size(); ++i)
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80 && characters++ == 128) cut = i;
    if (characters > 128) throw tsql::errors::NameTooLong(name.substr(0, cut));
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) throw tsql::errors::NotSupported("A " + what + " name with a control character");
    if (IsReservedName(name))
        throw tsql::errors::NotSupported("The " + what + " name '" + std::string(name) +
                                         "', kept for the local engine's own objects");
}

void ThrowMissingOrDenied(std::string_view action, std::string_view name) {
    throw tsql::errors::CannotActOnMissing(action, name);
}

}  // namespace sqlstore::local::server
