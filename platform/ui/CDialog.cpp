#include "platform/ui/CDialog.h"

#include <cstdio>
#include <string>

#include "platform/ui/DialogView.h"
#include "platform/ui/FrontEnd.h"
#include "platform/ui/PrintableText.h"

namespace {

// Marks the dialog's window destroyed however DoModal is left.
class OpenDialog {
public:
    OpenDialog(CWnd& dialog, std::shared_ptr<dbu::ui::DialogCore> core) : m_dialog(dialog), m_pCore(std::move(core)) {
        m_dialog.m_hWnd = HWND(m_pCore, -1);
    }
    ~OpenDialog() {
        m_pCore->Destroy();
        m_pView.reset();
        m_dialog.m_hWnd = HWND();
    }
    void SetView(std::unique_ptr<dbu::ui::DialogView> view) {
        m_pView = std::move(view);
        m_pCore->AttachView(m_pView.get());
    }
    dbu::ui::DialogView& View() { return *m_pView; }

private:
    CWnd& m_dialog;
    std::shared_ptr<dbu::ui::DialogCore> m_pCore;
    std::unique_ptr<dbu::ui::DialogView> m_pView;
};

}  // namespace

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal() {
    m_bAnsweredByNobody = false;
    dbu::ui::FrontEnd* frontEnd = dbu::ui::GetFrontEnd();
    dbu::ui::DialogTemplate tmpl;
    std::string error;
    if (frontEnd == nullptr) {
        std::fprintf(stderr, "%s: no user interface is available to show dialog %u.\n",
                     dbu::ui::PrintableText(AfxGetAppName()).c_str(), m_nIDTemplate);
        return -1;
    }
    if (!dbu::ui::LoadDialogTemplate(static_cast<int>(m_nIDTemplate), tmpl, error)) {
        std::fprintf(stderr, "%s: %s.\n", dbu::ui::PrintableText(AfxGetAppName()).c_str(),
                     dbu::ui::PrintableText(error).c_str());
        return -1;
    }
    auto core = std::make_shared<dbu::ui::DialogCore>(std::move(tmpl), this);
    OpenDialog open(*this, core);
    open.SetView(frontEnd->CreateDialogView(*core));
    if (OnInitDialog() && core->Focus() < 0) {
        for (int i = 0; i < core->ControlCount(); ++i) {
            if (core->Control(i).tmpl.tabStop && core->Control(i).enabled) {
                core->SetFocus(i);
                break;
            }
        }
    }
    if (!core->HasEnded()) open.View().RunModalLoop();
    m_bAnsweredByNobody = core->AnsweredByNobody();
    return core->Result();
}

void CDialog::EndDialog(int result) {
    HWND window = m_hWnd;
    if (!window.IsLive()) return;
    dbu::ui::RunOnUiThread([&] { window.Core()->End(result); });
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange exchange(this, saveAndValidate);
    try {
        DoDataExchange(&exchange);
    } catch (CUserException* failure) {
        failure->Delete();
        return FALSE;
    }
    return TRUE;
}

void CDialog::GotoDlgCtrl(CWnd* control) {
    if (control) control->SetFocus();
}

void CDialog::SetWorkUnderWay(BOOL underWay) {
    if (m_hWnd.IsLive()) m_hWnd.Core()->SetWorkUnderWay(underWay != FALSE);
}

bool CDialog::WasAnsweredByNobody() const {
    // Handlers of the open dialog (its OnCancel) may ask too.
    if (m_hWnd.IsLive()) return m_hWnd.Core()->AnsweredByNobody();
    return m_bAnsweredByNobody;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::OnSysCommand(UINT nID, LPARAM) {
    if ((nID & SC_COMMAND_MASK) != SC_CLOSE) return;
    if (m_hWnd.IsLive() && m_hWnd.Core()->IsSystemMenuItemGrayed(SC_CLOSE)) return;
    SendMessage(WM_CLOSE);
}

void CDialog::MapMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler) {
    m_messageHandlers[message] = std::move(handler);
}

void CDialog::MapCommand(int id, std::function<void()> handler) {
    m_commandHandlers[id] = std::move(handler);
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        int id = LOWORD(wParam);
        if (auto found = m_commandHandlers.find(id); found != m_commandHandlers.end()) {
            found->second();
            return 0;
        }
        if (id == IDOK)
            OnOK();
        else if (id == IDCANCEL)
            OnCancel();
        return 0;
    }
    if (auto found = m_messageHandlers.find(message); found != m_messageHandlers.end())
        return found->second(wParam, lParam);
    switch (message) {
        case WM_SYSCOMMAND:
            OnSysCommand(static_cast<UINT>(wParam), lParam);
            return 0;
        case WM_CLOSE: {
            // As the dialog manager does: Close is Cancel, unless the Cancel button is disabled.
            CWnd* cancel = GetDlgItem(IDCANCEL);
            if (cancel == nullptr || cancel->IsWindowEnabled())
                WindowProc(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDCANCEL), static_cast<WORD>(BN_CLICKED)), 0);
            return 0;
        }
        default:
            return 0;
    }
}
