#include "platform/win32/clipboard/Clipboard.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "platform/win32/clipboard/ClipboardHelper.h"

struct GlobalBlock {
    std::vector<char> bytes;
};

namespace {

// The process's side of the clipboard: whether it is open, and the block it was last given.
struct ClipboardSession {
    std::mutex mutex;
    bool open = false;
    std::unique_ptr<GlobalBlock> owned;
};

ClipboardSession& Session() {
    static ClipboardSession session;
    return session;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT, std::size_t bytes) {
    auto* block = new (std::nothrow) GlobalBlock;
    if (block == nullptr) return nullptr;
    try {
        block->bytes.assign(bytes, '\0');
    } catch (const std::bad_alloc&) {
        delete block;
        return nullptr;
    }
    return block;
}

void* GlobalLock(HGLOBAL block) {
    return block && !block->bytes.empty() ? block->bytes.data() : nullptr;
}

BOOL GlobalUnlock(HGLOBAL) {
    return FALSE;
}

HGLOBAL GlobalFree(HGLOBAL block) {
    delete block;
    return nullptr;
}

BOOL OpenClipboard(void*) {
    std::lock_guard lock(Session().mutex);
    // Whether the display really takes the text is the helper's to find out: a connection
    // opened and closed here could make a fresh X server reset under the program's own.
    const char* display = std::getenv("DISPLAY");
    if (Session().open || display == nullptr || *display == '\0') return FALSE;
    Session().open = true;
    return TRUE;
}

BOOL EmptyClipboard() {
    std::lock_guard lock(Session().mutex);
    if (!Session().open) return FALSE;
    Session().owned.reset();
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HGLOBAL block) {
    std::lock_guard lock(Session().mutex);
    if (!Session().open || format != CF_TEXT || block == nullptr) return nullptr;
    const std::vector<char>& bytes = block->bytes;
    std::string_view text(bytes.data(), bytes.size());
    text = text.substr(0, text.find('\0'));
    if (!dbu::clipboard::HandTextToHelper(text)) return nullptr;
    Session().owned.reset(block);
    return block;
}

BOOL CloseClipboard() {
    std::lock_guard lock(Session().mutex);
    if (!Session().open) return FALSE;
    Session().open = false;
    return TRUE;
}
