// Puts a named sample text on the clipboard as the program does, says whether it was set, and ends.
#include <cstdio>
#include <cstring>

#include "platform/win32/clipboard/Clipboard.h"
#include "tests/ui/ClipboardSamples.h"

int main(int argc, char** argv) {
    std::string text = ClipboardSample(argc > 1 ? argv[1] : "");
    if (!OpenClipboard(nullptr)) {
        std::puts("not opened");
        return 1;
    }
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    bool set = false;
    if (block != nullptr) {
        std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        set = SetClipboardData(CF_TEXT, block) != nullptr;
        if (!set) GlobalFree(block);
    }
    CloseClipboard();
    std::puts(set ? "set" : "not set");
    return set ? 0 : 1;
}
