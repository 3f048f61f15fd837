/*
 * Builds a ServerError from an entry: one pass over the template puts the arguments in place, and
 * the entry's codes go along unchanged.
 */
#include "libs/sqlstore/local/tsql/errors/ErrorEntry.h"

#include <string>

namespace sqlstore::local::tsql::errors {

ServerError Raise(const ErrorEntry& entry, std::initializer_list<std::string_view> arguments) {
    const std::string_view text = entry.text;
    std::string filled;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        // With one argument, %2 stays as written; %10 reads as %1 and a 0.
        if (text[i] == '%' && next >= '1' && next <= '9' && static_cast<std::size_t>(next - '1') < arguments.size()) {
            filled.append(*(arguments.begin() + (next - '1')));
            ++i;
            continue;
        }
        filled += text[i];
    }
    return ServerError(filled, entry.sqlState, entry.number, entry.severity, entry.state, entry.scope);
}

}  // namespace sqlstore::local::tsql::errors
