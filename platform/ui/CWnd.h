#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/afx/CString.h"
#include "platform/afx/MessageBox.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/DialogCore.h"
#include "platform/ui/Icon.h"
#include "platform/ui/Messages.h"

// A window reached through its handle. Every call made off the UI thread is carried out
// on the UI thread, and the caller waits for it; PostMessage only queues.
class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd;
    HWND GetSafeHwnd() const { return m_hWnd; }
    BOOL Attach(HWND window);
    HWND Detach();

    void SetWindowText(const char* text);
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const;
    // Returns non-zero when the window was disabled before.
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    void SetFocus();
    int GetDlgCtrlID() const;
    BOOL IsIconic() const;

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // As PostMessage, for frequent messages that need not be seen at once (progress): the
    // UI thread is not woken for each.
    BOOL PostMessageUnhurried(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // The control of this dialog with that id; null when there is none. Owned by this window.
    CWnd* GetDlgItem(int id) const;
    void SetDlgItemText(int id, const char* text);
    int GetDlgItemText(int id, CString& text) const;
    UINT IsDlgButtonChecked(int id) const;
    void CheckDlgButton(int id, UINT check);
    // The control that has the keyboard focus, or null.
    CWnd* GetFocusedItem() const;

    CMenu* GetSystemMenu(BOOL revert);
    HICON SetIcon(HICON icon, BOOL bigIcon);
    HICON GetIcon(BOOL bigIcon) const;

    // A message box with this text; a null caption gives the application name.
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);

    // The window procedure of a dialog; controls answer their messages themselves.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    CWnd* ItemAt(int index) const;
    BOOL QueueMessage(UINT message, WPARAM wParam, LPARAM lParam, bool unhurried);

    CMenu m_systemMenu;
    mutable std::mutex m_itemsMutex;
    mutable std::map<int, std::unique_ptr<CWnd>> m_items;
};
