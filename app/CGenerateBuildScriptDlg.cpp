#include "app/CGenerateBuildScriptDlg.h"

#include "interfaces/prodinfo/prodinfo.h"
#include "platform/afx/CRuntime.h"
#include "platform/afx/MessageBox.h"
#include "platform/ui/Controls.h"
#include "platform/win32/DeploymentSettings.h"

CGenerateBuildScriptDlg::CGenerateBuildScriptDlg(CWnd* parent) : CDialog(IDD, parent) {}

CGenerateBuildScriptDlg::~CGenerateBuildScriptDlg() = default;

void CGenerateBuildScriptDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    if (!pDX->m_bSaveAndValidate) return;

    // The setting holds a salted hash of the password, never the password itself.
    CString strPassword;
    GetDlgItemText(1003, strPassword);
    if (!dbu::IsGenerationPasswordConfigured()) {
        // No password can be right: say what the deployment lacks instead of blaming the typing.
        CString message;
        message.Format(
            "No generation password is configured on this machine: the setting GenerationPassword in "
            "%s is missing. Make its line with dbu-upgrader-config hash-generation-password.",
            dbu::GetDeploymentSettingsPath().c_str());
        AfxMessageBox(message, MB_OK | MB_ICONERROR);
        pDX->Fail();
    }
    if (!dbu::VerifyGenerationPassword(strPassword.str())) {
        AfxMessageBox("Incorrect Password!", MB_OK);
        pDX->Fail();
    }

    CString strBuild;
    GetDlgItemText(1004, strBuild);
    m_nFromBuild = Atoi32(strBuild);
    if (m_nFromBuild == 0) {
        AfxMessageBox("You must specify a build number to upgrade from!", MB_OK);
        pDX->Fail();
    }
    if (m_nFromBuild > BuildNumber::GetBuildNumber()) {
        AfxMessageBox("The build number you have specified is greater than the current build number!", MB_OK);
        pDX->Fail();
    }

    CWnd* pHosting = GetDlgItem(1005);
    m_bScriptForHosting = pHosting != nullptr && pHosting->SendMessage(BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

BOOL CGenerateBuildScriptDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    return FALSE;
}
