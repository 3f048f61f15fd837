#pragma once

#include "interfaces/apputil/apputil.h"
#include "platform/ui/CDialog.h"

// "Database Upgrade Login": asks for a SQL Server login with sysadmin rights and writes
// the typed login into the caller's details, tried or not.
class CDatabaseAdminLoginDlg : public CDialog {
public:
    enum { IDD = 148 };

    explicit CDatabaseAdminLoginDlg(apputil::CConnectionDetails& details, CWnd* parent = nullptr);
    ~CDatabaseAdminLoginDlg() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    apputil::CConnectionDetails* m_pConnectionDetails;
};
