#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace sqlstore::local::tsql {

// T-SQL's words and type names in one case (ASCII only: keywords never need more).
inline std::string Upper(std::string_view text)
{
    std::string result(text);
    for (char& ch : result)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return result;
}

inline std::string Lower(std::string_view text)
{
    std::string result(text);
    for (char& ch : result)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return result;
}

}  // namespace sqlstore::local::tsql
