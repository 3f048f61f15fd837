#pragma once

#include "interfaces/apputil/apputil.h"
#include "plan/CUpgradePlanBase.h"
#include "platform/afx/CString.h"
#include "platform/ui/CWinApp.h"
#include "run/CUpgradeRunBase.h"

// The application object. This build reads the database's build and version and the
// upgrade manifest, and shows the plan an upgrade would run; it changes nothing.
class CDatabaseUpgraderApp : public CWinApp, public CUpgradePlanBase, public CUpgradeRunBase {
public:
    CDatabaseUpgraderApp();
    ~CDatabaseUpgraderApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    void ShowAboutBox(CWnd* pParent) override;

    // value becomes the key's value when the key was given; else it keeps what it held.
    static bool ReadCommandLineValue(const apputil::CCommandLineInfoEx& info, const CString& key, CString& value);

    CString m_strVersionString;
    int m_nBuild = 0;
    CString m_strUserName;

private:
    void ShowUpgradePlan(const apputil::CCommandLineInfoEx& info, const CString& strDataSource);
};
