#pragma once

#include "platform/afx/CString.h"
#include "platform/ui/DialogCore.h"

// A dialog's system menu: the appended entries and Close.
class CMenu {
public:
    BOOL AppendMenu(UINT flags, UINT id = 0, const char* text = nullptr);
    // The entry's previous state (MF_ENABLED or MF_GRAYED), or -1 when there is no such entry.
    UINT EnableMenuItem(UINT id, UINT enable);
    int GetMenuItemCount() const;
    UINT GetMenuItemID(int position) const;  // 0 for a separator
    CString GetMenuString(int position) const;
    // MF_GRAYED when greyed, MF_ENABLED when not, (UINT)-1 when there is no such entry.
    UINT GetMenuState(UINT id, UINT flags = MF_BYCOMMAND) const;

private:
    friend class CWnd;
    HWND m_hWnd;  // the dialog
};
