#pragma once

#include "platform/afx/CString.h"

// The values of command-line keys that reach the database and the screen.

// Raises CTextException*, naming the key and never the value, when the value holds a
// control character or is not UTF-8: it would be stamped into the database as it is.
void CheckTextKeyValue(const char* key, const CString& value);

// How many characters an nvarchar column counts for the text (UTF-16 units).
long CountColumnCharacters(const CString& text);

// The target build given by the key Build: 0 (the product's build) for no key, 0 or a value
// that does not begin with a number. Raises CTextException* for a build below 1 or past
// 2147483647, the largest Version.nBuild holds.
int ParseTargetBuild(const CString& text);
