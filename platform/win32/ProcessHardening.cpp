#include "platform/win32/ProcessHardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace dbu {

bool DisableCoreDumps() noexcept {
    // The limit alone would leave a core to a core_pattern pipe handler, which ignores it.
    const bool notDumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    const rlimit noCore{0, 0};
    const bool noCoreSize = ::setrlimit(RLIMIT_CORE, &noCore) == 0;
    return notDumpable && noCoreSize;
}

}  // namespace dbu
