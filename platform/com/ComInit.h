#pragma once

#include "platform/com/ComError.h"

// COM initialisation has no work to do here; it counts per thread so that
// unbalanced calls are visible to tests.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
int CoInitializeCountForThisThread();
