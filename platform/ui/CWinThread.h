#pragma once

#include "platform/afx/Types.h"

using AFX_THREADPROC = UINT (*)(void* param);

constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr DWORD CREATE_SUSPENDED = 0x4;

// A thread started by the framework. It deletes itself when its function returns.
// The caller must not keep the pointer past the thread's end.
class CWinThread {};

// Starts proc(param) on a new thread; null when no thread could be started. A suspended
// start is not offered: the flag is refused with null.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* param, int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0,
                           DWORD createFlags = 0, void* security = nullptr);
