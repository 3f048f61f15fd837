#pragma once

#include <string>

namespace sqlstore::local::tsql {

// "x" with every '"' doubled: SQLite's quoted name.
std::string QuoteName(const std::string& name);
std::string QuoteString(const std::string& text);

}  // namespace sqlstore::local::tsql
