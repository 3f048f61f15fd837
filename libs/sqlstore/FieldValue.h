#pragma once

#include "libs/sqlstore/engine/Engine.h"
#include "platform/afx/CString.h"

// How a field's text is read back by Recordset and rowreader alike.
namespace sqlstore {

// As atol reads the text, 32-bit; NULL gives 0.
long FieldAsLong(const engine::Value& value);
// NULL gives the empty text.
CString FieldAsString(const engine::Value& value);

}  // namespace sqlstore
