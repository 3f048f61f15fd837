#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "interfaces/apputil/apputil.h"
#include "platform/afx/CString.h"
#include "platform/afx/CStringArray.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"
#include "run/CUpgradeOutcome.h"
#include "run/RunResult.h"
#include "run/UpgradeJournal.h"

namespace DB {
class Database;
}
namespace dbu::ui {
class InterruptSignals;
}
class CUpgradeRunBase;

// The worker's done message, posted with both parameters zero.
constexpr UINT WM_UPGRADE_DONE = WM_APP;
// The worker's request to draw the newest position of the bar.
constexpr UINT WM_UPGRADE_PROGRESS = WM_APP + 1;
// The About entry of the system menu.
constexpr UINT IDM_ABOUTBOX = 0x0010;

// The upgrade dialog: a backup warning, Upgrade and Cancel, and a progress bar while a
// worker thread empties the DataServer folder and runs the statement list. Generate-only
// mode constructs it unshown and calls RunUpgrade(true) directly.
class CDatabaseUpgraderDlg : public CDialog {
public:
    enum { IDD = 102 };

    // pStatements stays the caller's and must outlive the dialog; details are copied.
    CDatabaseUpgraderDlg(CStringArray* pStatements, const apputil::CConnectionDetails& details,
                         CWnd* pParent = nullptr);
    ~CDatabaseUpgraderDlg() override;

    // Walks the statement list. Run mode executes it and returns the empty text; generate-only
    // mode executes nothing of it and returns the whole upgrade as one script. Every failure
    // is reported and absorbed here.
    CString RunUpgrade(bool generateOnly);

    // The failure texts of the run; returns m_bUpgradeStarted.
    int GetResult(CString& errorMessage, CString& failedSQL) const;
    // The nUpgradeLogID of the entry that marks the last run as unfinished; 0 when that run
    // added none (no statement was reached).
    long GetUnfinishedEntryID() const { return m_nUnfinishedEntryID; }

    // How the last run-mode walk ended (NotRun also when it never started).
    using RunEnding = RunResult::Ending;
    RunEnding GetRunEnding() const { return m_eRunEnding; }
    // The cancel came from a termination signal, not from a person's Yes.
    bool WasStoppedBySignal() const { return m_bStoppedBySignal; }
    // The statements executed, and the statements the list holds (blanks and markers aside).
    int GetStatementsRun() const { return m_nStatementsRun; }
    int GetStatementCount() const;

    // The database's build when the plan was read. Run mode reads it again once it holds
    // the database alone, and runs nothing when the database has moved on since.
    void SetPlanBuild(unsigned nBuild) { m_planBuild = nBuild; }

    // The text of that entry until the run is stamped or its failure recorded.
    static constexpr const char* kUnfinishedRunText = UpgradeJournal::kUnfinishedRunText;

    // The inline macros of one statement (changed in place); may run queries of their own on
    // the connection and, in generate-only mode, append batches to scriptText.
    void ExpandMacros(CString& statement, DB::Database& connection, bool generateOnly, CString& scriptText);
    static void SkipWhiteSpace(const CString& text, int& position);
    void ReplaceInColumn(DB::Database& connection, CString table, CString column, CString searchText,
                         CString replacementText);
    static void NormaliseReplaceText(CString& text);

    // What run mode executes before the list: the failure record's two columns, the date format.
    static const std::array<const char*, 3>& SetUpStatements();

    // The text that stands for a password in a failed statement and its error text.
    static constexpr const char* kPasswordMask = "********";

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnSysCommand(UINT nID, LPARAM lParam) override;
    void OnUpgrade();
    LRESULT OnUpgradeDone(WPARAM wParam, LPARAM lParam);
    LRESULT OnUpgradeProgress(WPARAM wParam, LPARAM lParam);

    // The run's connection; tests open theirs on an engine of their own.
    virtual std::unique_ptr<DB::Database> OpenDatabase();

    CStatic m_stcBackupWarning;
    CStatic m_stcBackupAdvice;
    CButton m_btnUpgrade;
    CButton m_btnCancel;
    CProgressCtrl m_ctlProgress;
    CStringArray* m_pStatements;
    HICON m_hIcon;
    bool m_bRunning = false;
    std::atomic<bool> m_bCancelRequested{false};
    apputil::CConnectionDetails m_ConnectionDetails;
    int m_bUpgradeStarted = 0;
    CString m_strFailedSQL;
    CString m_strErrorMessage;
    long m_nUnfinishedEntryID = 0;
    RunEnding m_eRunEnding = RunEnding::NotRun;
    bool m_bStoppedBySignal = false;
    int m_nStatementsRun = 0;
    std::optional<unsigned> m_planBuild;

private:
    static UINT UpgradeThreadProc(void* pParam);
    void DoUpgrade();
    void ConfirmCancel();
    CUpgradeOutcome& Succeeded();

    void ShowProgress(int index, int count, int& lastPos);

    // The macros' own parts.
    void ExpandCreateUnique(CString& statement, int start, int position, DB::Database& connection, bool generateOnly,
                            CString& scriptText);
    void ExpandReplace(CString& statement, int start, int position, DB::Database& connection, bool generateOnly,
                       CString& scriptText);

    std::atomic<int> m_nPendingProgress{-1};  // the position the bar is still to show, or -1
    std::thread m_worker;
    std::unique_ptr<dbu::ui::InterruptSignals> m_pSignals;
};
