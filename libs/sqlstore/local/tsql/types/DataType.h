#pragma once

#include <optional>
#include <string>

namespace sqlstore::local::tsql {

// A T-SQL data type as written: name in lower case, length (-1 for max), precision, scale.
struct DataType {
    std::string name;
    std::optional<long long> length;
    std::optional<int> scale;
    bool isMax() const { return length && *length == -1; }
};

}  // namespace sqlstore::local::tsql
