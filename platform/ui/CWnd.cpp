#include "platform/ui/CWnd.h"

#include <string>

#include "platform/ui/FrontEnd.h"

namespace {

using dbu::ui::RunOnUiThread;

}  // namespace

CWnd::~CWnd() = default;

BOOL CWnd::Attach(HWND window) {
    if (!window) return FALSE;
    m_hWnd = std::move(window);
    return TRUE;
}

HWND CWnd::Detach() {
    return std::exchange(m_hWnd, HWND());
}

void CWnd::SetWindowText(const char* text) {
    HWND window = m_hWnd;
    if (!window) return;
    std::string copy = text ? text : "";
    RunOnUiThread([&] { window.Core()->SetText(window.Index(), std::move(copy)); });
}

void CWnd::GetWindowText(CString& text) const {
    HWND window = m_hWnd;
    if (!window) {
        text.Empty();
        return;
    }
    text = RunOnUiThread([&] { return CString(window.Core()->GetText(window.Index())); });
}

int CWnd::GetWindowTextLength() const {
    CString text;
    GetWindowText(text);
    return text.GetLength();
}

BOOL CWnd::EnableWindow(BOOL enable) {
    HWND window = m_hWnd;
    if (!window) return FALSE;
    return RunOnUiThread([&] {
        bool wasDisabled = !window.Core()->IsEnabled(window.Index());
        window.Core()->Enable(window.Index(), enable != FALSE);
        return wasDisabled ? TRUE : FALSE;
    });
}

BOOL CWnd::IsWindowEnabled() const {
    HWND window = m_hWnd;
    if (!window.IsLive()) return FALSE;
    return RunOnUiThread([&] { return window.Core()->IsEnabled(window.Index()) ? TRUE : FALSE; });
}

void CWnd::SetFocus() {
    HWND window = m_hWnd;
    if (!window) return;
    RunOnUiThread([&] { window.Core()->SetFocus(window.Index()); });
}

int CWnd::GetDlgCtrlID() const {
    if (!m_hWnd || m_hWnd.Index() < 0) return 0;
    return m_hWnd.Core()->Control(m_hWnd.Index()).tmpl.id;
}

BOOL CWnd::IsIconic() const {
    HWND window = m_hWnd;
    if (!window.IsLive()) return FALSE;
    return RunOnUiThread([&] { return window.Core()->IsMinimised() ? TRUE : FALSE; });
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND window = m_hWnd;
    if (!window) return 0;
    return RunOnUiThread([&] { return window.Core()->Dispatch(window.Index(), message, wParam, lParam); });
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return QueueMessage(message, wParam, lParam, false);
}

BOOL CWnd::PostMessageUnhurried(UINT message, WPARAM wParam, LPARAM lParam) {
    return QueueMessage(message, wParam, lParam, true);
}

BOOL CWnd::QueueMessage(UINT message, WPARAM wParam, LPARAM lParam, bool unhurried) {
    dbu::ui::FrontEnd* frontEnd = dbu::ui::GetFrontEnd();
    if (!m_hWnd.IsLive() || frontEnd == nullptr) return FALSE;
    std::weak_ptr<dbu::ui::DialogCore> core = m_hWnd.SharedCore();
    int index = m_hWnd.Index();
    auto task = [core, index, message, wParam, lParam] {
        if (auto live = core.lock()) live->Dispatch(index, message, wParam, lParam);
    };
    if (unhurried) {
        frontEnd->PostUnhurried(std::move(task));
    } else {
        frontEnd->Post(std::move(task));
    }
    return TRUE;
}

CWnd* CWnd::ItemAt(int index) const {
    if (index < 0) return nullptr;
    std::lock_guard lock(m_itemsMutex);
    std::unique_ptr<CWnd>& item = m_items[index];
    if (!item || !(item->m_hWnd == HWND(m_hWnd.SharedCore(), index))) {
        item = std::make_unique<CWnd>();
        item->m_hWnd = HWND(m_hWnd.SharedCore(), index);
    }
    return item.get();
}

CWnd* CWnd::GetDlgItem(int id) const {
    if (!m_hWnd.IsLive()) return nullptr;
    HWND window = m_hWnd;
    int index = RunOnUiThread([&] { return window.Core()->IndexOf(id); });
    return ItemAt(index);
}

void CWnd::SetDlgItemText(int id, const char* text) {
    if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

int CWnd::GetDlgItemText(int id, CString& text) const {
    text.Empty();
    if (CWnd* item = GetDlgItem(id)) item->GetWindowText(text);
    return text.GetLength();
}

UINT CWnd::IsDlgButtonChecked(int id) const {
    CWnd* item = GetDlgItem(id);
    return item ? static_cast<UINT>(item->SendMessage(BM_GETCHECK)) : 0;
}

void CWnd::CheckDlgButton(int id, UINT check) {
    if (CWnd* item = GetDlgItem(id)) item->SendMessage(BM_SETCHECK, check);
}

CWnd* CWnd::GetFocusedItem() const {
    if (!m_hWnd.IsLive()) return nullptr;
    HWND window = m_hWnd;
    return ItemAt(RunOnUiThread([&] { return window.Core()->Focus(); }));
}

CMenu* CWnd::GetSystemMenu(BOOL) {
    if (!m_hWnd.IsLive() || !m_hWnd.Core()->Template().systemMenu) return nullptr;
    m_systemMenu.m_hWnd = HWND(m_hWnd.SharedCore(), -1);
    return &m_systemMenu;
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
    HWND window = m_hWnd;
    if (!window.IsLive()) return nullptr;
    return RunOnUiThread([&] { return window.Core()->SetIcon(icon, bigIcon != FALSE); });
}

HICON CWnd::GetIcon(BOOL bigIcon) const {
    HWND window = m_hWnd;
    if (!window.IsLive()) return nullptr;
    return RunOnUiThread([&] { return window.Core()->GetIcon(bigIcon != FALSE); });
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type) {
    if (caption == nullptr) return AfxMessageBox(text, type);
    return dbu::ui::ShowMessageBox(text, caption, type);
}

LRESULT CWnd::WindowProc(UINT, WPARAM, LPARAM) {
    return 0;
}

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXICON:
        case SM_CYICON:
            return 32;
        default:
            return 0;
    }
}
