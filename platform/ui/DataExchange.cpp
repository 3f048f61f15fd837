#include "platform/ui/DataExchange.h"

CWnd* CDataExchange::PrepareCtrl(int id) {
    m_idLastControl = id;
    return m_pDlgWnd->GetDlgItem(id);
}

CWnd* CDataExchange::PrepareEditCtrl(int id) {
    return PrepareCtrl(id);
}

void CDataExchange::Fail() {
    if (m_bSaveAndValidate && m_idLastControl != 0) {
        if (CWnd* control = m_pDlgWnd->GetDlgItem(m_idLastControl)) control->SetFocus();
    }
    throw new CUserException;
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    if (control.m_hWnd.IsLive() && control.m_hWnd.SharedCore() == pDX->m_pDlgWnd->m_hWnd.SharedCore()) return;
    CWnd* item = pDX->PrepareCtrl(id);
    if (item == nullptr) {
        control.Detach();
        return;
    }
    control.Attach(item->m_hWnd);
}

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
    CWnd* item = pDX->PrepareEditCtrl(id);
    if (item == nullptr) return;
    if (pDX->m_bSaveAndValidate)
        item->GetWindowText(value);
    else
        item->SetWindowText(value);
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
    CWnd* item = pDX->PrepareCtrl(id);
    if (item == nullptr) return;
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(item->SendMessage(BM_GETCHECK));
    else
        item->SendMessage(BM_SETCHECK, static_cast<WPARAM>(value));
}
