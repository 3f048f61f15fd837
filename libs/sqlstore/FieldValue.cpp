#include "libs/sqlstore/FieldValue.h"

#include "platform/afx/CRuntime.h"

namespace sqlstore {

long FieldAsLong(const engine::Value& value) {
    return value ? Atol32(value->c_str()) : 0;
}

CString FieldAsString(const engine::Value& value) {
    return value ? CString(*value) : CString();
}

}  // namespace sqlstore
