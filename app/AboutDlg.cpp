#include "app/AboutDlg.h"

namespace {

// The product's notice; "&" stands for itself.
constexpr const char kNotice[] = "Copyright (C) 2024 Orvane Software & Services Ltd. All rights reserved.";

}  // namespace

AboutDlg::AboutDlg(CWnd* parent) : CDialog(IDD, parent) {}

AboutDlg::~AboutDlg() = default;

void AboutDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, 1008, m_stcNotice);
    DDX_Control(pDX, 1007, m_stcVersion);
}

BOOL AboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    // The notice's static treats "&" as a mnemonic mark, so a literal one is doubled.
    CString notice(kNotice);
    notice.Replace("&", "&&");

    CString format;
    CString text;
    m_stcNotice.GetWindowText(format);
    text.Format(format, notice);
    m_stcNotice.SetWindowText(text);

    m_stcVersion.GetWindowText(format);
    text.Format(format, DBU_VERSION_TEXT);
    m_stcVersion.SetWindowText(text);

    return FALSE;
}
