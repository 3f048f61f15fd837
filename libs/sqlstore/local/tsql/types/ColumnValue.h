#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/types/DataType.h"
#include "libs/sqlstore/local/tsql/types/SqlValue.h"

namespace sqlstore::local::tsql {

// The column an INSERT or UPDATE writes to.
struct ColumnTarget {
    DataType type;  // length: characters, -1 for (max), none for types without one
    bool notNull = false;
    std::string column;
    std::string table;           // as T-SQL names it in messages: 'db.dbo.T'
    bool update = false;         // the failing statement's word in the NULL message
    bool nationalValue = false;  // the value is nchar or nvarchar text, as 257 names it
};

// 257 for text stored into a binary column.
engine::EngineError TextIntoBinary(const ColumnTarget& target);
// What the value's type on the server tells before any row is written: 257 for text into a
// binary column (the server refuses it when it compiles the statement); nationalValue set.
void CheckValueType(ColumnTarget& target, const std::optional<DataType>& valueType);

// The value as the column stores it: converted to the column's type (an int column holds
// an integer, a datetime its normalised text), or engine::EngineError with T-SQL's message
// for a NULL in a NOT NULL column, a text longer than the column, or a value that does not
// convert. Blanks beyond the length are dropped, as T-SQL does.
SqlValue StoreValue(const SqlValue& value, const ColumnTarget& target, std::string_view dateFormat);

}  // namespace sqlstore::local::tsql
