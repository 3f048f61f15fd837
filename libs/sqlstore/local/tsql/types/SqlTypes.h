#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sqlstore::local::tsql {

// The server's system types as sys.types lists them.
struct SystemType {
    const char* name;
    int systemTypeId;
    int userTypeId;
    int maxLength;  // bytes; -1 for xml
    int precision;
    int scale;
    bool collatable;  // character types carry the database's collation
};
const std::vector<SystemType>& SystemTypes();
std::optional<SystemType> FindSystemType(std::string_view name);

// The database's collation, as the catalogue names it.
inline constexpr const char* kDatabaseCollation = "SQL_Latin1_General_CP1_CI_AS";

// A column's type as sys.columns shows it: declared length in characters (-1 for max, 0
// when the type has none), precision and scale as declared (0 when not).
struct ColumnType {
    int systemTypeId = 0;
    int userTypeId = 0;
    std::int64_t maxLength = 0;  // bytes, -1 for max
    int precision = 0;
    int scale = 0;
    bool collatable = false;
};
ColumnType ColumnTypeOf(const std::string& typeName, std::int64_t length, int precision, int scale);

}  // namespace sqlstore::local::tsql
