#include "interfaces/apputil/apputil.h"
#include "platform/com/ComInit.h"

namespace apputil {

// Every CoInitialize, S_FALSE included, is balanced by one CoUninitialize.
InitialiseCOM::InitialiseCOM() {
    CoInitialize(nullptr);
}

InitialiseCOM::~InitialiseCOM() {
    CoUninitialize();
}

}  // namespace apputil
