#include <cstring>

#include "app/CDatabaseUpgraderApp.h"
#include "platform/win32/clipboard/Clipboard.h"

// NOLINTNEXTLINE(performance-unnecessary-value-param): the text is taken by value as the program has it
BOOL CDatabaseUpgraderApp::CopyTextToClipboard(CString text) {
    if (!OpenClipboard(nullptr)) return FALSE;
    EmptyClipboard();
    BOOL copied = FALSE;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<std::size_t>(text.GetLength()) + 1);
    if (block != nullptr) {
        if (void* memory = GlobalLock(block)) {
            std::memcpy(memory, text.GetString(), static_cast<std::size_t>(text.GetLength()) + 1);
            GlobalUnlock(block);
            if (SetClipboardData(CF_TEXT, block) != nullptr)
                copied = TRUE;
            else
                GlobalFree(block);
        } else {
            GlobalFree(block);
        }
    }
    CloseClipboard();
    return copied;
}
