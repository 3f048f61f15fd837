#pragma once

#include <vector>

#include "platform/afx/CString.h"
#include "platform/afx/CStringArray.h"

// The upgrade's statements as one plain set-based script, to be run directly: every entry as
// the runner sends it, and the demo manifest's macro statements written out as the
// set-based statements that leave the same rows on the demo's database. Raises
// std::runtime_error for a macro statement it has no form for.
std::vector<CString> SetBasedUpgrade(const CStringArray& upgrade);
