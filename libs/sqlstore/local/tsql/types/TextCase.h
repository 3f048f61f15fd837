#pragma once

#include <string>
#include <string_view>

#include "platform/afx/NoCase.h"

namespace sqlstore::local::tsql {

// T-SQL's words and type names in one case (ASCII only: keywords never need more).
inline std::string Upper(std::string_view text) {
    return dbu::AsciiUpper(text);
}
inline std::string Lower(std::string_view text) {
    return dbu::AsciiLower(text);
}

}  // namespace sqlstore::local::tsql
