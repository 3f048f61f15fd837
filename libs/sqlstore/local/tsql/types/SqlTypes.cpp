/*
 * Keeps a fixed table of the server's system types and derives from it what the catalogue shows
 * for a declared column. FindSystemType looks a name up without regard to case, and ColumnTypeOf
 * starts from the row it finds, then overrides size, precision and scale for the types whose
 * declaration changes them. The table is built once, on first use, and is only read afterwards.
 */
#include "libs/sqlstore/local/tsql/types/SqlTypes.h"

#include "libs/sqlstore/local/tsql/types/TextCase.h"

namespace sqlstore::local::tsql {

// sysname shares system type id 231 with nvarchar and differs by its user type id, 256, so a
// system type id alone does not identify a row.
const std::vector<SystemType>& SystemTypes() {
    static const std::vector<SystemType> kTypes = {
        {"image", 34, 34, 16, 0, 0, false},
        {"text", 35, 35, 16, 0, 0, true},
        {"uniqueidentifier", 36, 36, 16, 0, 0, false},
        {"date", 40, 40, 3, 10, 0, false},
        {"time", 41, 41, 5, 16, 7, false},
        {"datetime2", 42, 42, 8, 27, 7, false},
        {"datetimeoffset", 43, 43, 10, 34, 7, false},
        {"tinyint", 48, 48, 1, 3, 0, false},
        {"smallint", 52, 52, 2, 5, 0, false},
        {"int", 56, 56, 4, 10, 0, false},
        {"smalldatetime", 58, 58, 4, 16, 0, false},
        {"real", 59, 59, 4, 24, 0, false},
        {"money", 60, 60, 8, 19, 4, false},
        {"datetime", 61, 61, 8, 23, 3, false},
        {"float", 62, 62, 8, 53, 0, false},
        {"sql_variant", 98, 98, 8016, 0, 0, false},
        {"ntext", 99, 99, 16, 0, 0, true},
        {"bit", 104, 104, 1, 1, 0, false},
        {"decimal", 106, 106, 17, 38, 38, false},
        {"numeric", 108, 108, 17, 38, 38, false},
        {"smallmoney", 122, 122, 4, 10, 4, false},
        {"bigint", 127, 127, 8, 19, 0, false},
        {"varbinary", 165, 165, 8000, 0, 0, false},
        {"varchar", 167, 167, 8000, 0, 0, true},
        {"binary", 173, 173, 8000, 0, 0, false},
        {"char", 175, 175, 8000, 0, 0, true},
        {"timestamp", 189, 189, 8, 0, 0, false},
        {"nvarchar", 231, 231, 8000, 0, 0, true},
        {"nchar", 239, 239, 8000, 0, 0, true},
        {"xml", 241, 241, -1, 0, 0, false},
        {"sysname", 231, 256, 256, 0, 0, true},
    };
    return kTypes;
}

std::optional<SystemType> FindSystemType(std::string_view name) {
    const std::string lower = Lower(name);
    for (const SystemType& type : SystemTypes())
        if (lower == type.name) return type;
    // The alias has no row of its own, so the type returned carries the name timestamp.
    if (lower == "rowversion") return FindSystemType("timestamp");
    return std::nullopt;
}

ColumnType ColumnTypeOf(const std::string& typeName, std::int64_t length, int precision, int scale) {
    ColumnType column;
    const auto type = FindSystemType(typeName);
    // An unknown name gives a column with every field zero, not an error.
    if (!type) return column;
    column.systemTypeId = type->systemTypeId;
    column.userTypeId = type->userTypeId;
    column.maxLength = type->maxLength;
    column.precision = type->precision;
    column.scale = type->scale;
    column.collatable = type->collatable;
    // The table's own spelling is compared from here on, so the case of typeName does not matter.
    const std::string name = type->name;
    const bool national = name == "nchar" || name == "nvarchar";
    if (name == "char" || name == "varchar" || name == "binary" || name == "varbinary" || national) {
        // a declared length of characters; none means one
        const std::int64_t characters = length == 0 ? 1 : length;
        // Lengths are in characters but maxLength is in bytes: nvarchar(50) gives 100, varchar(50)
        // gives 50, and max stays -1 undoubled.
        column.maxLength = characters < 0 ? -1 : characters * (national ? 2 : 1);
    } else if (name == "decimal" || name == "numeric") {
        // Without a precision the type is decimal(18, 0), and a scale passed alone is ignored.
        column.precision = precision > 0 ? precision : 18;
        column.scale = precision > 0 ? scale : 0;
        // Storage grows in steps of precision: 9 digits take 5 bytes, 10 take 9, 20 take 13 and 29
        // take 17.
        column.maxLength = column.precision <= 9 ? 5 : column.precision <= 19 ? 9 : column.precision <= 28 ? 13 : 17;
    } else if (name == "float" && precision > 0 && precision <= 24) {
        // float(1) to float(24) are stored in 4 bytes; a larger or missing precision keeps the
        // table's 8 bytes and 53.
        column.maxLength = 4;
        column.precision = 24;
    }
    return column;
}

}  // namespace sqlstore::local::tsql
