#pragma once

#include <cstddef>

#include "platform/afx/Types.h"

// The desktop clipboard, as the program uses it: open, empty, set plain text, close.
// What is set stays on the clipboard after the program has ended: a small helper process
// keeps it until a clipboard manager or another program takes the clipboard.

struct GlobalBlock;
using HGLOBAL = GlobalBlock*;
using HANDLE = void*;

constexpr UINT CF_TEXT = 1;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);  // null on success

// FALSE when no display is named (or the clipboard is open already); a display that
// refuses the helper shows as SetClipboardData failing.
BOOL OpenClipboard(void* owner);
BOOL EmptyClipboard();
// CF_TEXT only: the text up to its first NUL. The block's handle when the text is on the
// clipboard (the clipboard then owns the block); null when it is not (the caller keeps it).
HANDLE SetClipboardData(UINT format, HGLOBAL block);
BOOL CloseClipboard();
