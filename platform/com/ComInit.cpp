#include "platform/com/ComInit.h"

namespace {
thread_local int t_count = 0;
}

HRESULT CoInitialize(void*) {
    return t_count++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (t_count > 0) --t_count;
}

int CoInitializeCountForThisThread() {
    return t_count;
}
