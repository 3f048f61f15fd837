#pragma once

#include <string_view>
#include <vector>

#include "libs/sqlstore/local/tsql/syntax/Token.h"

namespace sqlstore::local::tsql {

// Cuts a batch into tokens, dropping white space and -- and nested /* */ comments. The
// last token is always End. Throws engine::EngineError for an unclosed string, name or
// comment, in SQL Server's words.
std::vector<Token> Tokenize(std::string_view batch);

}  // namespace sqlstore::local::tsql
