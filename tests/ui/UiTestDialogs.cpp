#include "tests/ui/UiTestDialogs.h"

#include "platform/afx/CRuntime.h"
#include "platform/ui/CWinThread.h"
#include "platform/ui/FrontEnd.h"

void PasswordDialog::DoDataExchange(CDataExchange* pDX) {
    if (!pDX->m_bSaveAndValidate) return;
    CString password;
    GetDlgItemText(1003, password);
    if (password != "secret") {
        AfxMessageBox("Incorrect Password!");
        pDX->Fail();
    }
    CString build;
    GetDlgItemText(1004, build);
    m_nBuild = Atoi32(build);
    if (m_nBuild == 0) {
        AfxMessageBox("You must specify a build number to upgrade from!");
        pDX->Fail();
    }
    m_bHosting = static_cast<int>(IsDlgButtonChecked(1005));
}

BOOL PasswordDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    return FALSE;
}

WorkerDialog::WorkerDialog() : CDialog(102) {
    MapMessage(WM_APP + 1, [this](WPARAM wParam, LPARAM) {
        m_seen.push_back(wParam);
        m_threads.push_back(std::this_thread::get_id());
        return LRESULT{0};
    });
    MapMessage(WM_APP, [this](WPARAM, LPARAM) {
        m_threads.push_back(std::this_thread::get_id());
        m_stcAdvice.GetWindowText(m_strFinalAdvice);
        m_nFinalPos = m_ctlProgress.GetPos();
        EndDialog(IDOK);
        return LRESULT{0};
    });
}

BOOL WorkerDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    CDataExchange exchange(this, FALSE);
    DDX_Control(&exchange, 1004, m_stcAdvice);
    DDX_Control(&exchange, 1000, m_ctlProgress);
    AfxBeginThread(&WorkerDialog::Work, this);
    return FALSE;
}

UINT WorkerDialog::Work(void* param) {
    auto* dialog = static_cast<WorkerDialog*>(param);
    for (int i = 1; i <= kSteps; ++i) {
        CString text;
        text.Format("Step %d", i);
        dialog->m_stcAdvice.SetWindowText(text);
        dialog->m_ctlProgress.SendMessage(PBM_SETPOS, static_cast<WPARAM>(i * 100 / kSteps));
        dialog->PostMessage(WM_APP + 1, static_cast<WPARAM>(i));
    }
    dialog->m_nAnswer = AfxMessageBox("Carry on?", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    dialog->PostMessage(WM_APP);
    return 0;
}

QuestionDialog::QuestionDialog() : CDialog(102) {
    MapMessage(WM_APP, [this](WPARAM, LPARAM) {
        m_nAnswerAtDone = m_nAnswer;
        m_nPosAtDone = m_ctlProgress.GetPos();
        m_pSignals.reset();
        dbu::ui::DismissMessageBoxes();
        EndDialog(IDOK);
        return LRESULT{0};
    });
}

QuestionDialog::~QuestionDialog() {
    // A dialog that never asked lets its worker go (its window is gone by now).
    if (!m_bAsking) {
        m_bClosing = true;
        m_asking.set_value();
    }
    if (m_worker.joinable()) m_worker.join();
}

BOOL QuestionDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    CDataExchange exchange(this, FALSE);
    DDX_Control(&exchange, 1000, m_ctlProgress);
    if (m_bCtrlCAsks) m_pSignals = std::make_unique<dbu::ui::InterruptSignals>([this] { OnCancel(); }, nullptr);
    m_worker = std::thread(&QuestionDialog::Work, this);
    return TRUE;
}

void QuestionDialog::OnCancel() {
    if (!m_bAsking) {
        m_bAsking = true;
        m_asking.set_value();
    }
    m_nAnswer = AfxMessageBox(kQuestion, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
}

void QuestionDialog::Work() {
    m_asked.wait();
    if (m_bClosing) return;
    m_ctlProgress.SendMessage(PBM_SETPOS, 60);
    if (m_bNested) {
        if (dbu::ui::FrontEnd* frontEnd = dbu::ui::GetFrontEnd())
            frontEnd->Post([this] { m_nInnerAnswer = AfxMessageBox(kInnerText, MB_OK); });
    }
    PostMessage(WM_APP);
}
