#include "platform/ui/CWinThread.h"

#include <memory>
#include <system_error>
#include <thread>

CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* param, int, UINT, DWORD createFlags, void*) {
    if (proc == nullptr || (createFlags & CREATE_SUSPENDED) != 0) return nullptr;
    auto thread = std::make_unique<CWinThread>();
    CWinThread* handle = thread.get();
    try {
        std::thread worker([proc, param, owned = std::move(thread)]() mutable {
            proc(param);
            owned.reset();
        });
        worker.detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    return handle;
}
