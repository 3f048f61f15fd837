#pragma once

#include "platform/afx/CString.h"
#include "platform/afx/Types.h"

// The text of the embedded SQL script with this id (taken as 16 bits): its bytes up to
// the resource's size or its first zero byte. An unknown id gives the empty text.
CString LoadSqlScript(UINT id);
