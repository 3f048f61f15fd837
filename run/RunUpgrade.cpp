#include "interfaces/sqlstore/sqlstore.h"
#include "platform/afx/MessageBox.h"
#include "run/CDatabaseUpgraderDlg.h"
#include "run/CUpgradeRunBase.h"
#include "run/DatabaseSink.h"
#include "run/ScriptSink.h"
#include "run/UpgradeRunner.h"

const std::array<const char*, 3>& CDatabaseUpgraderDlg::SetUpStatements() {
    return UpgradeJournal::SetUpStatements();
}

int CDatabaseUpgraderDlg::GetStatementCount() const {
    return UpgradeRunner::CountStatements(*m_pStatements);
}

// The runner's walk, its result kept in the dialog's members and its failures shown.
CString CDatabaseUpgraderDlg::RunUpgrade(bool generateOnly) {
    CString script;
    auto open = [this] { return OpenDatabase(); };
    auto expand = [&](CString& statement, DB::Database& connection) {
        ExpandMacros(statement, connection, generateOnly, script);
    };
    // The sink, and with it the connection, outlives the handling of the result: a failure
    // is shown, and the walk counted complete, while the database is still held.
    std::unique_ptr<StatementSink> sink;
    int lastPos = 0;
    UpgradeRunner::Progress progress;
    if (generateOnly) {
        sink = std::make_unique<ScriptSink>(open, expand, script);
    } else {
        CUpgradeRunBase* pApp = CUpgradeRunBase::GetRunApp();
        const UpgradeJournal::Entry entry = pApp ? pApp->LogEntry() : UpgradeJournal::Entry{CString(), "24.0", 0};
        sink = std::make_unique<DatabaseSink>(open, expand, entry, m_planBuild, [this] {
            m_stcBackupWarning.SetWindowText("");
            m_stcBackupAdvice.SetWindowText("Upgrading Database...");
        });
        progress = [&](int index, int count) { ShowProgress(index, count, lastPos); };
    }
    const RunResult result = UpgradeRunner().Run(*m_pStatements, *sink, progress, m_bCancelRequested);
    if (!generateOnly) {
        m_eRunEnding = result.ending;
        m_nUnfinishedEntryID = result.unfinishedEntryID;
    }
    m_nStatementsRun = result.statementsRun;
    if (result.started) m_bUpgradeStarted = 1;

    switch (result.ending) {
        case RunEnding::Completed:
            Succeeded().Complete();
            break;
        case RunEnding::StatementFailed: {
            CString message;
            message.Format("%s\n\nFailed SQL: %s", result.errorMessage, result.failedSQL);
            AfxMessageBox(message, MB_OK);
            m_strErrorMessage = result.errorMessage;
            m_strFailedSQL = result.failedSQL;
            Succeeded() = false;
            break;
        }
        case RunEnding::PlanOutdated:
            AfxMessageBox(result.errorMessage, MB_OK | MB_ICONERROR);
            break;
        case RunEnding::Error:
            AfxMessageBox(result.errorMessage, MB_OK);
            break;
        case RunEnding::NotRun:
        case RunEnding::Cancelled:
            break;
    }
    if (generateOnly) ScriptSink::Finish(script);
    return script;
}

// The bar is told only when the truncated percentage changes. The walk never waits for the
// window: it leaves the newest position for the UI thread, and asks for it to be drawn only
// when no earlier request is still waiting, without waking the UI thread for each request
// (it draws them within a frame or two). The last position is always drawn, before the
// done message, which is queued after it.
void CDatabaseUpgraderDlg::ShowProgress(int index, int count, int& lastPos) {
    int pos = static_cast<int>(static_cast<double>(index + 1) / count * 100);
    if (pos == lastPos) return;
    lastPos = pos;
    if (m_nPendingProgress.exchange(pos) < 0) PostMessageUnhurried(WM_UPGRADE_PROGRESS, 0, 0);
}

LRESULT CDatabaseUpgraderDlg::OnUpgradeProgress(WPARAM, LPARAM) {
    int pos = m_nPendingProgress.exchange(-1);
    if (pos >= 0) m_ctlProgress.SetPos(pos);
    return 0;
}
