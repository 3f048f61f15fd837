#pragma once

#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"

// The About box: the program's version and the product's notice.
class AboutDlg : public CDialog {
public:
    enum { IDD = 100 };

    explicit AboutDlg(CWnd* parent = nullptr);
    ~AboutDlg() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    CStatic m_stcNotice;
    CStatic m_stcVersion;
};
