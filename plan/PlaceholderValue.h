#pragma once

#include "platform/afx/CString.h"

// Whether a configured value may be put into SQL text: it lands inside quoted literals,
// bracketed names and dynamic SQL whose quoting the expansion cannot see, and the runner
// reads "{{" as a macro and a backslash as an escape. So no apostrophe, double quote,
// square bracket, "{{", backslash or control character.
bool IsAllowedPlaceholderValue(const CString& value);

// Raises apputil::Exception* naming the setting (never the value) when value is not allowed.
void CheckPlaceholderValue(const CString& value, const char* setting);
