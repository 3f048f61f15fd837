#include "run/CDatabaseUpgraderDlg.h"

#include <exception>
#include <system_error>

#include "interfaces/sqlstore/sqlstore.h"
#include "platform/afx/MessageBox.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/FrontEnd.h"
#include "platform/ui/InterruptSignals.h"
#include "run/CUpgradeRunBase.h"
#include "run/DataServerFolder.h"

namespace {

constexpr UINT kAboutStringId = 101;
constexpr UINT kCancelQuestionStringId = 107;
constexpr UINT kIconId = 128;

// Posts the done message however DoUpgrade is left, so the dialog always closes.
class DoneMessage {
public:
    explicit DoneMessage(CWnd& dialog) : m_dialog(dialog) {}
    ~DoneMessage() { m_dialog.PostMessage(WM_UPGRADE_DONE, 0, 0); }
    DoneMessage(const DoneMessage&) = delete;
    DoneMessage& operator=(const DoneMessage&) = delete;

private:
    CWnd& m_dialog;
};

}  // namespace

CDatabaseUpgraderDlg::CDatabaseUpgraderDlg(CStringArray* pStatements, const apputil::CConnectionDetails& details,
                                           CWnd* pParent)
    : CDialog(IDD, pParent), m_pStatements(pStatements), m_ConnectionDetails(details) {
    if (CWinApp* app = AfxGetApp())
        m_hIcon = app->LoadIcon(kIconId);
    else
        m_hIcon = AfxLoadIconResource(kIconId);
    MapCommand(1001, [this] { OnUpgrade(); });
    MapMessage(WM_UPGRADE_DONE, [this](WPARAM wParam, LPARAM lParam) { return OnUpgradeDone(wParam, lParam); });
    MapMessage(WM_UPGRADE_PROGRESS, [this](WPARAM wParam, LPARAM lParam) { return OnUpgradeProgress(wParam, lParam); });
}

CDatabaseUpgraderDlg::~CDatabaseUpgraderDlg() {
    m_pSignals.reset();
    if (m_worker.joinable()) m_worker.join();
}

CUpgradeOutcome& CDatabaseUpgraderDlg::Succeeded() {
    // Without an application object the flag has nobody to tell; it is kept here.
    static CUpgradeOutcome s_unowned;
    CUpgradeRunBase* app = CUpgradeRunBase::GetRunApp();
    return app ? app->m_bUpgradeSucceeded : s_unowned;
}

int CDatabaseUpgraderDlg::GetResult(CString& errorMessage, CString& failedSQL) const {
    errorMessage = m_strErrorMessage;
    failedSQL = m_strFailedSQL;
    return m_bUpgradeStarted;
}

void CDatabaseUpgraderDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, 1002, m_stcBackupWarning);
    DDX_Control(pDX, 1004, m_stcBackupAdvice);
    DDX_Control(pDX, 1001, m_btnUpgrade);
    DDX_Control(pDX, IDCANCEL, m_btnCancel);
    DDX_Control(pDX, 1000, m_ctlProgress);
}

BOOL CDatabaseUpgraderDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
        CString strAboutMenu;
        strAboutMenu.LoadString(kAboutStringId);
        if (!strAboutMenu.IsEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
        }
    }
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    CUpgradeRunBase* app = CUpgradeRunBase::GetRunApp();
    if (app != nullptr && app->m_bAutorun) OnUpgrade();

    m_btnCancel.SetFocus();
    return FALSE;
}

void CDatabaseUpgraderDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    if ((nID & SC_COMMAND_MASK) == IDM_ABOUTBOX) {
        if (CUpgradeRunBase* app = CUpgradeRunBase::GetRunApp()) app->ShowAboutBox(this);
        return;
    }
    CDialog::OnSysCommand(nID, lParam);
}

void CDatabaseUpgraderDlg::OnUpgrade() {
    if (m_bRunning) return;
    m_btnUpgrade.EnableWindow(FALSE);
    SetWorkUnderWay(TRUE);
    m_bRunning = true;
    m_bUpgradeStarted = 0;
    // Ctrl-C asks as Cancel does; a termination request cancels without asking. Either way
    // the running statement completes and the run ends as a cancel.
    m_pSignals = std::make_unique<dbu::ui::InterruptSignals>([this] { OnCancel(); },
                                                             [this] {
                                                                 if (Succeeded().ClearUnlessCompleted())
                                                                     m_bStoppedBySignal = true;
                                                                 ConfirmCancel();
                                                             });
    try {
        m_worker = std::thread(&CDatabaseUpgraderDlg::UpgradeThreadProc, this);
    } catch (const std::system_error&) {
        m_pSignals.reset();
        Succeeded() = false;
        AfxMessageBox("The upgrade could not be started: the system has no thread to spare for it.",
                      MB_OK | MB_ICONERROR);
        EndDialog(IDCANCEL);
    }
}

UINT CDatabaseUpgraderDlg::UpgradeThreadProc(void* pParam) {
    static_cast<CDatabaseUpgraderDlg*>(pParam)->DoUpgrade();
    return 0;
}

void CDatabaseUpgraderDlg::DoUpgrade() {
    apputil::InitialiseCOM com;
    DoneMessage done(*this);
    if (m_pStatements->GetSize() == 0) return;
    Succeeded() = false;
    EmptyDataServerFolder();
    try {
        RunUpgrade(false);
    } catch (...) {
        // RunUpgrade absorbs its failures; nothing may end the worker but its return.
    }
}

LRESULT CDatabaseUpgraderDlg::OnUpgradeDone(WPARAM, LPARAM) {
    m_pSignals.reset();
    // A cancel question still open can change nothing now: the run has ended.
    dbu::ui::DismissMessageBoxes();
    EndDialog(0);
    return 0;
}

void CDatabaseUpgraderDlg::OnCancel() {
    Succeeded().ClearUnlessCompleted();
    if (!m_bRunning) {
        EndDialog(IDCANCEL);
        return;
    }
    CString strQuestion;
    strQuestion.LoadString(kCancelQuestionStringId);
    if (AfxMessageBox(strQuestion, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) ConfirmCancel();
}

void CDatabaseUpgraderDlg::ConfirmCancel() {
    m_btnCancel.EnableWindow(FALSE);
    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) pSysMenu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    m_bCancelRequested = true;
}

std::unique_ptr<DB::Database> CDatabaseUpgraderDlg::OpenDatabase() {
    return std::make_unique<DB::Database>(m_ConnectionDetails, true);
}
