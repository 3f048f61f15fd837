#include "libs/sqlstore/local/tsql/types/SqliteQuoting.h"

#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::tsql {

std::string QuoteName(const std::string& name) {
    // SQLite's text ends at a NUL: such a name cannot be written.
    const auto nul = name.find('\0');
    if (nul != std::string::npos) throw errors::IncorrectSyntaxNear(name.substr(0, nul));
    std::string text = "\"";
    for (char ch : name) {
        text += ch;
        if (ch == '"') text += '"';
    }
    return text + "\"";
}

std::string QuoteString(const std::string& value) {
    // SQLite's text ends at a NUL: such a string is written as its bytes.
    if (value.find('\0') != std::string::npos) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string text = "CAST(X'";
        for (char ch : value) {
            const auto byte = static_cast<unsigned char>(ch);
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        }
        return text + "' AS TEXT)";
    }
    std::string text = "'";
    for (char ch : value) {
        text += ch;
        if (ch == '\'') text += '\'';
    }
    return text + "'";
}

}  // namespace sqlstore::local::tsql
