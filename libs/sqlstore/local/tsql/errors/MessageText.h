#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sqlstore::local::tsql::errors {

// Text from outside (names, values) cut for a message: whole UTF-8 characters only, no NUL
// or control bytes, at most maxBytes (a name of 128 characters fits).
std::string MessageText(std::string_view text, std::size_t maxBytes = 512);

}  // namespace sqlstore::local::tsql::errors
