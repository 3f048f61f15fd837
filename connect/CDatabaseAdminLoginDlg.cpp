#include "connect/CDatabaseAdminLoginDlg.h"

#include "connect/DataSourceName.h"
#include "connect/IsSysAdmin.h"
#include "platform/afx/MessageBox.h"

CDatabaseAdminLoginDlg::CDatabaseAdminLoginDlg(apputil::CConnectionDetails& details, CWnd* parent)
    : CDialog(IDD, parent), m_pConnectionDetails(&details) {}

CDatabaseAdminLoginDlg::~CDatabaseAdminLoginDlg() = default;

void CDatabaseAdminLoginDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
}

BOOL CDatabaseAdminLoginDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    return FALSE;
}

void CDatabaseAdminLoginDlg::OnOK() {
    CString strUserName;
    CString strPassword;
    GetDlgItemText(1004, strUserName);
    GetDlgItemText(1003, strPassword);

    // Only the empty text counts: a user name of blanks is tried.
    if (strUserName.IsEmpty()) {
        AfxMessageBox("You must enter a user name!", MB_OK);
        return;
    }
    *m_pConnectionDetails = MakeConnectionDetails(strUserName, strPassword);
    if (IsSysAdmin(m_pConnectionDetails->GetConnectionString())) {
        CDialog::OnOK();
        return;
    }
    AfxMessageBox("The login credentials you have supplied are incorrect or do not have sysadmin rights!", MB_OK);
}
