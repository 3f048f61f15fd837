#include "platform/ui/CMenu.h"

#include "platform/ui/FrontEnd.h"

BOOL CMenu::AppendMenu(UINT flags, UINT id, const char* text) {
    if (!m_hWnd.IsLive()) return FALSE;
    dbu::ui::MenuItem item;
    item.separator = (flags & MF_SEPARATOR) != 0;
    item.id = item.separator ? 0 : id;
    item.text = text && !item.separator ? text : "";
    item.grayed = (flags & (MF_GRAYED | MF_DISABLED)) != 0;
    HWND window = m_hWnd;
    dbu::ui::RunOnUiThread([&] { window.Core()->AppendSystemMenu(std::move(item)); });
    return TRUE;
}

UINT CMenu::EnableMenuItem(UINT id, UINT enable) {
    if (!m_hWnd.IsLive()) return static_cast<UINT>(-1);
    HWND window = m_hWnd;
    bool grayed = (enable & (MF_GRAYED | MF_DISABLED)) != 0;
    return static_cast<UINT>(dbu::ui::RunOnUiThread([&] { return window.Core()->EnableSystemMenuItem(id, grayed); }));
}

int CMenu::GetMenuItemCount() const {
    HWND window = m_hWnd;
    if (!window.IsLive()) return -1;
    return dbu::ui::RunOnUiThread([&] { return static_cast<int>(window.Core()->SystemMenu().size()); });
}

UINT CMenu::GetMenuItemID(int position) const {
    HWND window = m_hWnd;
    if (!window.IsLive()) return static_cast<UINT>(-1);
    return dbu::ui::RunOnUiThread([&] {
        const auto& menu = window.Core()->SystemMenu();
        if (position < 0 || position >= static_cast<int>(menu.size())) return static_cast<UINT>(-1);
        return menu[static_cast<std::size_t>(position)].id;
    });
}

CString CMenu::GetMenuString(int position) const {
    HWND window = m_hWnd;
    if (!window.IsLive()) return CString();
    return dbu::ui::RunOnUiThread([&] {
        const auto& menu = window.Core()->SystemMenu();
        if (position < 0 || position >= static_cast<int>(menu.size())) return CString();
        return CString(menu[static_cast<std::size_t>(position)].text);
    });
}

UINT CMenu::GetMenuState(UINT id, UINT) const {
    HWND window = m_hWnd;
    if (!window.IsLive()) return static_cast<UINT>(-1);
    return dbu::ui::RunOnUiThread([&] {
        for (const auto& item : window.Core()->SystemMenu())
            if (!item.separator && item.id == id) return item.grayed ? MF_GRAYED : MF_ENABLED;
        return static_cast<UINT>(-1);
    });
}
