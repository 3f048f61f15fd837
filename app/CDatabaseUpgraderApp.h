#pragma once

#include <functional>
#include <optional>
#include <string>

#include "connect/CConnectBase.h"
#include "interfaces/apputil/apputil.h"
#include "plan/CUpgradePlanBase.h"
#include "platform/afx/CString.h"
#include "platform/afx/CStringArray.h"
#include "platform/ui/CWinApp.h"
#include "app/RunReport.h"
#include "run/CUpgradeRunBase.h"
#include "run/RunOutcome.h"
#include "run/UpgradeJournal.h"

class CDatabaseUpgraderDlg;
namespace DB {
class Database;
}

// The application object: start-up, the choice of run mode, the upgrade run from the
// administrator login to the final stamp, build-script generation and security creation.
class CDatabaseUpgraderApp : public CWinApp, public CUpgradePlanBase, public CUpgradeRunBase, public CConnectBase {
public:
    CDatabaseUpgraderApp();
    ~CDatabaseUpgraderApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    void ShowAboutBox(CWnd* pParent) override;
    CString GetLogUserName() const override;
    CString GetLogVersion() const override;
    unsigned GetLogBuild() const override;

    // value becomes the key's value when the key was given; else it keeps what it held.
    static bool ReadCommandLineValue(const apputil::CCommandLineInfoEx& info, const CString& key, CString& value);

    void RunSecurityCreation(const apputil::CCommandLineInfoEx& info);
    void BuildSecurityStatements(CStringArray& statements);

    // TRUE when the text is on the clipboard.
    BOOL CopyTextToClipboard(CString text);

    CString m_strVersionString;
    int m_nBuild = 0;
    CString m_strUserName;
    // Where a generated script is written instead of the clipboard or standard output.
    CString m_strScriptFile;
    // An error was reported to the user: the exit code is 1 whatever the run's flag says.
    bool m_bErrorReported = false;
    // How the run ended, for the console's last line; unset for --help and --version.
    std::optional<RunOutcome> m_eOutcome;
    std::string m_strOutcomeDetail;
    // Where the run's report goes (key Report); empty: none is written.
    CString m_strReportFile;
    RunReport m_report;

private:
    // Runs step, reporting every error it raises in a message box; false when one was raised.
    bool RunReportingErrors(const std::function<void()>& step);
    void RunUpgradeRoad(int nFromBuild);
    void GenerateScript(CDatabaseUpgraderDlg& dialog, int nFromBuild, const CString& dbVersion, UINT nStatements);
    void DeliverScript(const CString& script);
    void SetOutcome(RunOutcome outcome, std::string detail = std::string());
    void ReportSecurityCreated(apputil::CDataSourceXML& config);
    void WriteReport();
    // The key values checked against the database's own columns, before anything runs.
    void CheckStampedTextsFit(DB::Database& database);
    void CheckTargetBuildCoversPlan() const;
    void ReportRunEnding(const CDatabaseUpgraderDlg& dialog);
    void StampDatabase(const apputil::CConnectionDetails& details, UINT dbBuild, const CString& dbVersion,
                       long nUnfinishedEntryID);
    void SetWhatsNewFlag(DB::Database& database) noexcept;
    void MarkStampFailure(const apputil::CConnectionDetails& details, long nUnfinishedEntryID,
                          const CString& errorMessage) noexcept;
    void RecordFailure(const apputil::CConnectionDetails& details, CDatabaseUpgraderDlg& dialog);
    bool IsConsole() const;
};
