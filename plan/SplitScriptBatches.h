#pragma once

#include "platform/afx/CArray.h"
#include "platform/afx/CString.h"

// Cuts a script into its batches at every GO that stands as a word of its own outside
// quotes. The batches keep everything around the separators; nothing is trimmed or
// dropped. The text is not changed; the output array is emptied and refilled.
void SplitScriptBatches(const char* text, CArray<CString, const char*>& batches);
