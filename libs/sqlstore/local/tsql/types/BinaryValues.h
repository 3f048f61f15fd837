#pragma once

#include <optional>

#include "libs/sqlstore/local/tsql/types/DataType.h"
#include "libs/sqlstore/local/tsql/types/SqlValue.h"

namespace sqlstore::local::tsql {

// binary, varbinary and image values: conversions from and to the other types, as CAST
// and CONVERT do them with style 0 (bytes kept as they are, numbers big-endian).
// forVariable: a missing length means 1 (DECLARE) instead of 30 (CAST).
SqlValue ConvertToBinary(const SqlValue& value, const DataType& type, bool forVariable);
// A binary value converted to a type that is not binary; engine::EngineError for the types
// this engine cannot read bytes as.
SqlValue ConvertFromBinary(const SqlValue& value, const DataType& type, bool forVariable, std::string_view dateFormat);

// CONVERT's binary styles: 1 writes and reads '0x4142', 2 writes and reads '4142'; 0 keeps
// the bytes as characters. nullopt: the style does not apply (the caller converts plainly).
std::optional<SqlValue> ConvertBinaryStyle(const SqlValue& value, const DataType& type, long long style);

}  // namespace sqlstore::local::tsql
