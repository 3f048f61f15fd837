#pragma once

#include "platform/ui/CDialog.h"

// "Generate Build Script": the generation password, the build the target database is at,
// and whether the script is for a hosted installation.
class CGenerateBuildScriptDlg : public CDialog {
public:
    enum { IDD = 147 };

    explicit CGenerateBuildScriptDlg(CWnd* parent = nullptr);
    ~CGenerateBuildScriptDlg() override;

    int GetFromBuild() const { return m_nFromBuild; }
    int GetScriptForHosting() const { return m_bScriptForHosting; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    int m_nFromBuild = 0;
    int m_bScriptForHosting = 0;
};
