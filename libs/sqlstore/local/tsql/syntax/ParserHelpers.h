/*
 * Converts number tokens to integers and allocates statement nodes stamped with their source
 * offset, keeping no state.
 */
#pragma once

#include <charconv>
#include <memory>

#include "libs/sqlstore/local/tsql/syntax/Token.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

// Small pieces shared by the parser's files.
namespace sqlstore::local::tsql::parsing {

inline long long ToInteger(const Token& token) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(token.value.data(), token.value.data() + token.value.size(), value);
    // from_chars stops quietly at the first non-digit, so the end is compared too: "12a" is
    // refused and not read as 12.
    if (ec != std::errc() || end != token.value.data() + token.value.size())
        throw errors::IncorrectSyntaxNear(token.value);
    return value;
}

template <class T>
std::unique_ptr<T> Make(std::size_t offset) {
    auto stmt = std::make_unique<T>();
    stmt->offset = offset;
    return stmt;
}

}  // namespace sqlstore::local::tsql::parsing
