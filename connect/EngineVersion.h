#pragma once

#include "platform/afx/CString.h"

// The major version of a product-version text ("16.0.1000.6", padded with blanks): the
// number before the first dot, read as atoi reads it; -1 when the text has no dot.
int MajorEngineVersion(const CString& strProductVersion);
