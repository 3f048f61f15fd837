#include <exception>

#include "interfaces/sqlstore/sqlstore.h"
#include "platform/afx/CException.h"
#include "platform/afx/MessageBox.h"
#include "platform/com/ComError.h"
#include "run/CDatabaseUpgraderDlg.h"
#include "run/CUpgradeRunBase.h"
#include "run/PasswordMask.h"

namespace {

constexpr const char* kScriptHeader = "ALTER DATABASE [RuridUzi] SET SINGLE_USER WITH NO_WAIT\r\nGO\r\nSET DATEFORMAT dmy\r\n";
constexpr const char* kStatementEnd = "\r\nGO\r\n";
constexpr const char* kScriptFooter = "ALTER DATABASE [RuridUzi] SET MULTI_USER WITH NO_WAIT\r\nGO\r\n";
constexpr std::array<const char*, 3> kSetUpStatements = {
    "IF NOT EXISTS(SELECT * FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'UpgradeLog' AND COLUMN_NAME = "
    "'strSQLStatement') ALTER TABLE [UpgradeLog] ADD strSQLStatement TEXT",
    "IF NOT EXISTS(SELECT * FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'UpgradeLog' AND COLUMN_NAME = "
    "'strErrorMessage') ALTER TABLE [UpgradeLog] ADD strErrorMessage TEXT",
    "SET DATEFORMAT dmy",
};

bool IsMarker(const CString& entry) { return entry == "**NO_TRANSACTION**" || entry == "**WITH_TRANSACTION**"; }

// Blank entries and markers neither run nor count.
bool IsStatement(CString entry) {
    entry.Trim();
    return !entry.IsEmpty() && !IsMarker(entry);
}

constexpr const char* kPlanOutdatedBuild =
    "The database was changed after the upgrade plan was read: it is now at build %u, and the plan was made for "
    "build %u (another upgrader may have run in the meantime). Nothing was run and nothing was changed: start the "
    "Database Upgrader again.";
constexpr const char* kPlanOutdatedFailure =
    "The database was changed after the upgrade plan was read: UpgradeLog now records a failed or unfinished "
    "upgrade. Nothing was run and nothing was changed: start the Database Upgrader again.";

}  // namespace

const std::array<const char*, 3>& CDatabaseUpgraderDlg::SetUpStatements() { return kSetUpStatements; }

int CDatabaseUpgraderDlg::GetStatementCount() const {
    int count = 0;
    for (int i = 0; i < m_pStatements->GetSize(); ++i)
        if (IsStatement(m_pStatements->GetAt(i))) ++count;
    return count;
}

CString CDatabaseUpgraderDlg::RunUpgrade(bool generateOnly) {
    CString script;
    m_nStatementsRun = 0;
    if (!generateOnly) {
        m_nUnfinishedEntryID = 0;
        m_eRunEnding = RunEnding::NotRun;
    }
    if (m_pStatements->GetSize() > 0) {
        if (!generateOnly) m_eRunEnding = RunEnding::SetUpFailed;
        try {
            std::unique_ptr<DB::Database> database = OpenDatabase();
            if (!generateOnly) {
                database->SetExclusive(true, false);
                if (!PlanStillHolds(*database)) return script;
            }
            BeginRun(*database, generateOnly, script);
            m_bUpgradeStarted = 1;
            WalkStatements(*database, generateOnly, script);
        } catch (const _com_error& e) {
            AfxMessageBox(e.Description(), MB_OK);
        } catch (apputil::Exception* e) {
            e->ReportError();
            e->Delete();
        } catch (CException* e) {
            e->ReportError(MB_OK);
            e->Delete();
        } catch (const std::exception& e) {
            AfxMessageBox(e.what(), MB_OK);
        }
    }
    if (generateOnly) script += kScriptFooter;
    return script;
}

void CDatabaseUpgraderDlg::BeginRun(DB::Database& database, bool generateOnly, CString& script) {
    if (generateOnly) {
        script += kScriptHeader;
        return;
    }
    for (const char* statement : SetUpStatements()) database.Execute(statement);
    m_stcBackupWarning.SetWindowText("");
    m_stcBackupAdvice.SetWindowText("Upgrading Database...");
}

// Read again on the connection that holds the database alone, before anything is changed:
// another upgrader may have run between the plan and the Upgrade button.
bool CDatabaseUpgraderDlg::PlanStillHolds(DB::Database& database) {
    if (!m_bPlanBuildSet) return true;
    CString message;
    const unsigned build = database.GetBuild();
    if (build != m_nPlanBuild) message.Format(kPlanOutdatedBuild, build, m_nPlanBuild);
    else if (database.HoldsFailedUpgrade()) message = kPlanOutdatedFailure;
    if (message.IsEmpty()) return true;
    m_eRunEnding = RunEnding::PlanOutdated;
    AfxMessageBox(message, MB_OK | MB_ICONERROR);
    return false;
}

// Ends at the end of the list (complete), at a confirmed cancel, or at the first failure.
void CDatabaseUpgraderDlg::WalkStatements(DB::Database& database, bool generateOnly, CString& script) {
    int lastPos = 0;
    for (int i = 0;; ++i) {
        if (i >= m_pStatements->GetSize()) {
            Succeeded().Complete();
            if (!generateOnly) m_eRunEnding = RunEnding::Completed;
            return;
        }
        if (m_bCancelRequested) {
            m_eRunEnding = RunEnding::Cancelled;
            return;
        }
        CString statement = m_pStatements->GetAt(i);
        statement.Trim();
        if (statement.IsEmpty() || IsMarker(statement)) continue;
        if (!generateOnly && m_nUnfinishedEntryID == 0) MarkRunUnfinished(database);
        if (!RunStatement(database, statement, generateOnly, script)) {
            if (!generateOnly) m_eRunEnding = RunEnding::StatementFailed;
            return;
        }
        ++m_nStatementsRun;
        if (!generateOnly) ShowProgress(i, m_pStatements->GetSize(), lastPos);
    }
}

// Before the first statement changes anything, on the connection that holds the database
// alone: a run that ends in any way but its stamp leaves the database marked as failed.
void CDatabaseUpgraderDlg::MarkRunUnfinished(DB::Database& database) {
    CUpgradeRunBase* pApp = CUpgradeRunBase::GetRunApp();
    CString user = pApp ? pApp->GetLogUserName() : CString();
    CString version = pApp ? pApp->GetLogVersion() : CString("24.0");
    unsigned build = pApp ? pApp->GetLogBuild() : 0;
    m_nUnfinishedEntryID = database.AddUnfinishedEntryToUpgradeLog(user, version, build, kUnfinishedRunText);
}

// False when the statement failed; the failure is then recorded.
bool CDatabaseUpgraderDlg::RunStatement(DB::Database& database, CString& statement, bool generateOnly,
                                        CString& script) {
    try {
        ExpandMacros(statement, database, generateOnly, script);
        statement.Replace("\\n", "\r\n");
        if (generateOnly) {
            script += statement;
            script += kStatementEnd;
        } else {
            database.Execute(statement);
        }
        return true;
    } catch (const _com_error& e) {
        RecordStatementFailure(statement, e.Description());
        return false;
    }
}

// The bar is told only when the truncated percentage changes. The walk never waits for the
// window: it leaves the newest position for the UI thread, and asks for it to be drawn only
// when no earlier request is still waiting, so the UI thread wakes at most once per
// position it shows. The last position is always drawn, before the done message.
void CDatabaseUpgraderDlg::ShowProgress(int index, int count, int& lastPos) {
    int pos = static_cast<int>(static_cast<double>(index + 1) / count * 100);
    if (pos == lastPos) return;
    lastPos = pos;
    if (m_nPendingProgress.exchange(pos) < 0) PostMessage(WM_UPGRADE_PROGRESS, 0, 0);
}

LRESULT CDatabaseUpgraderDlg::OnUpgradeProgress(WPARAM, LPARAM) {
    int pos = m_nPendingProgress.exchange(-1);
    if (pos >= 0) m_ctlProgress.SetPos(pos);
    return 0;
}

void CDatabaseUpgraderDlg::RecordStatementFailure(const CString& statement, const CString& description) {
    PasswordMask mask = PasswordMask::FromDataSource();
    CString failedSQL = mask.Apply(statement);
    CString errorMessage = mask.Apply(description);
    CString message;
    message.Format("%s\n\nFailed SQL: %s", errorMessage, failedSQL);
    AfxMessageBox(message, MB_OK);
    m_strErrorMessage = errorMessage;
    m_strFailedSQL = failedSQL;
    Succeeded() = false;
}
