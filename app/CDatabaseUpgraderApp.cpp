#include "app/CDatabaseUpgraderApp.h"

#include <cstdlib>
#include <new>
#include <stdexcept>

#include "app/AboutDlg.h"
#include "app/BuildScript.h"
#include "app/CGenerateBuildScriptDlg.h"
#include "app/CommandLineHelp.h"
#include "connect/DataSourceName.h"
#include "interfaces/prodinfo/prodinfo.h"
#include "interfaces/sqlstore/sqlstore.h"
#include "plan/PlaceholderValue.h"
#include "platform/afx/CException.h"
#include "platform/afx/CRuntime.h"
#include "platform/afx/CommandLine.h"
#include "platform/afx/MessageBox.h"
#include "platform/com/ComError.h"
#include "platform/com/ComInit.h"
#include "platform/ui/FrontEnd.h"
#include "platform/ui/console/ConsoleFrontEnd.h"
#include "platform/win32/Path.h"
#include "run/CDatabaseUpgraderDlg.h"

namespace {

constexpr const char* kManifestFileName = "DatabaseUpgrades.xml";
constexpr const char* kProgramVersion = "24.0";
constexpr const char* kWhatsNew = "UPDATE [USER] SET bViewWhatsNew=1";
constexpr UINT kTooOldStringId = 102;

// The data-file directory and the manifest's name, joined as this system's paths are.
CString DefaultManifestPath() {
    return CString(dbu::JoinPath(GetDataFileDir(nullptr).str(), kManifestFileName));
}

}  // namespace

CDatabaseUpgraderApp::CDatabaseUpgraderApp() = default;
CDatabaseUpgraderApp::~CDatabaseUpgraderApp() = default;

bool CDatabaseUpgraderApp::ReadCommandLineValue(const apputil::CCommandLineInfoEx& info, const CString& key,
                                                CString& value) {
    if (info.DoesKeyExist(key) == 0) return false;
    value = info.GetKeyValue(key);
    return true;
}

bool CDatabaseUpgraderApp::IsConsole() const {
    return dynamic_cast<dbu::ui::ConsoleFrontEnd*>(dbu::ui::GetFrontEnd()) != nullptr;
}

bool CDatabaseUpgraderApp::RunReportingErrors(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const _com_error& e) {
        AfxMessageBox(e.Description(), MB_OK);
    } catch (apputil::Exception* e) {
        e->ReportError();
        e->Delete();
    } catch (CException* e) {
        e->ReportError(MB_OK);
        e->Delete();
    } catch (const std::bad_alloc&) {
        AfxMessageBox("The Database Upgrader ran out of memory; nothing more was done.", MB_OK | MB_ICONERROR);
    } catch (const std::exception& e) {
        AfxMessageBox(e.what(), MB_OK | MB_ICONERROR);
    } catch (...) {
        AfxMessageBox("The Database Upgrader met an unexpected error; nothing more was done.", MB_OK | MB_ICONERROR);
    }
    m_bErrorReported = true;
    return false;
}

BOOL CDatabaseUpgraderApp::InitInstance() {
    CoInitialize(nullptr);
    AfxEnableControlContainer();
    SetAppName("Database Upgrader");

    apputil::CCommandLineInfoEx cmdInfo;
    ParseCommandLine(cmdInfo);
    // Every local user can read a process's arguments: the password leaves them at once.
    AfxHideCommandLineValue("SQLPwd");

    if (HandleInformationKeys(cmdInfo)) return FALSE;
    if (IsConsole()) WarnUnknownKeys();

    if (cmdInfo.DoesKeyExist("CreateSecurity") == 1) {
        RunSecurityCreation(cmdInfo);
        return FALSE;
    }
    // Only security creation reads the password; no program started later inherits it.
    ::unsetenv("DBUPGRADER_SQLPWD");

    m_bAutorun = cmdInfo.DoesKeyExist("Autorun") == 1;
    m_bNoGrant = cmdInfo.DoesKeyExist("NoGrant") == 1;
    CString strDataSource;
    ReadCommandLineValue(cmdInfo, "UpgradePath", m_strUpgradePath);
    ReadCommandLineValue(cmdInfo, "VersionString", m_strVersionString);
    ReadCommandLineValue(cmdInfo, "UserName", m_strUserName);
    ReadCommandLineValue(cmdInfo, "DataSource", strDataSource);
    ReadCommandLineValue(cmdInfo, "ScriptFile", m_strScriptFile);

    // A malformed or refused configuration is reported like every later error.
    bool configured = RunReportingErrors([&] {
        apputil::CDataSourceXML& config = apputil::CDataSourceXML::Instance(strDataSource);
        m_strDatabaseName = config.GetDatabase();
        CheckDataSourceAgreement(config);
        CheckPlaceholderValue(m_strDatabaseName, "Database");
    });
    if (!configured) return FALSE;

    m_bGenerateScript = cmdInfo.DoesKeyExist("GenerateScript") == 1;
    CString strBuild;
    ReadCommandLineValue(cmdInfo, "Build", strBuild);
    m_nBuild = Atoi32(strBuild);

    int nFromBuild = 0;
    if (m_bGenerateScript) {
        m_strUpgradePath = DefaultManifestPath();
        CGenerateBuildScriptDlg dialog(nullptr);
        if (dialog.DoModal() != IDOK) return FALSE;
        m_nBuild = BuildNumber::GetBuildNumber();
        nFromBuild = dialog.GetFromBuild();
        m_bScriptForHosting = dialog.GetScriptForHosting();
    }
    if (m_nBuild == 0) m_nBuild = BuildNumber::GetBuildNumber();

    RunReportingErrors([&] { RunUpgradeRoad(nFromBuild); });
    return FALSE;
}

void CDatabaseUpgraderApp::RunUpgradeRoad(int nFromBuild) {
    if (m_strUpgradePath.IsEmpty()) m_strUpgradePath = DefaultManifestPath();

    apputil::CConnectionDetails details;
    // The database the macros name, checked before any connection is made.
    CheckPlaceholderValue(MakeConnectionDetails("", "").GetDatabase(), "Database");
    if (!GetAdminConnectionDetails(details)) return;

    UINT dbBuild = 0;
    CString dbVersion;
    {
        DB::Database database(details, true);
        dbBuild = database.GetBuild();
        if (m_bGenerateScript) dbBuild = static_cast<UINT>(nFromBuild);
        dbVersion = database.GetVersion();
        database.Close();
    }

    if (PreviousUpgradeFailed(details)) {
        m_bErrorReported = true;
        return;
    }

    CStringArray statements;
    UINT earliestBuild = 0;
    CString earliestVersion;
    ReadUpgradeManifest(statements, dbBuild, earliestBuild, earliestVersion);
    if (dbBuild < earliestBuild) {
        CString strFormat;
        strFormat.LoadString(kTooOldStringId);
        CString strMessage;
        strMessage.Format(strFormat, earliestVersion, dbBuild, earliestBuild);
        AfxMessageBox(strMessage, MB_OK);
        return;
    }
    CheckEngineVersion(statements, details);

    CDatabaseUpgraderDlg dialog(&statements, details, nullptr);
    if (m_bGenerateScript) {
        GenerateScript(dialog, nFromBuild, dbVersion, static_cast<UINT>(statements.GetSize()));
        return;
    }

    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    if (m_bUpgradeSucceeded)
        StampDatabase(details, dbBuild, dbVersion, dialog.GetUnfinishedEntryID());
    else
        RecordFailure(details, dialog);
}

// The database ends stamped and clean, or still marked by the run's unfinished entry; a
// stamp that fails makes the run a failed one.
void CDatabaseUpgraderApp::StampDatabase(const apputil::CConnectionDetails& details, UINT dbBuild,
                                         const CString& dbVersion, long nUnfinishedEntryID) {
    try {
        DB::Database database(details, true);
        if (m_strVersionString.IsEmpty()) m_strVersionString = kProgramVersion;
        database.StampUpgrade(m_strVersionString, GetLogBuild(), dbBuild < static_cast<UINT>(m_nBuild), m_strUserName,
                              static_cast<UINT>(m_nBuild), nUnfinishedEntryID);
        if (dbVersion != kProgramVersion) database.Execute(kWhatsNew);
        database.Close();
    } catch (const _com_error& e) {
        m_bUpgradeSucceeded = false;
        MarkStampFailure(details, nUnfinishedEntryID, e.Description());
        throw;
    } catch (...) {
        m_bUpgradeSucceeded = false;
        throw;
    }
}

// The stamp's error goes into the run's entry, or into a new one when that entry is gone, so
// that the database stays marked; the stamp's own error is the one reported.
void CDatabaseUpgraderApp::MarkStampFailure(const apputil::CConnectionDetails& details, long nUnfinishedEntryID,
                                            const CString& errorMessage) noexcept {
    try {
        DB::Database database(details, true);
        if (nUnfinishedEntryID != 0 && database.SetUpgradeLogEntryTexts(nUnfinishedEntryID, errorMessage, ""))
            return;
        database.AddFailedEntryToUpgradeLog(m_strUserName, GetLogVersion(), GetLogBuild(), errorMessage, "");
    } catch (...) {
        // The run's unfinished entry, where it is still there, keeps the database marked.
    }
}

// A statement failure puts its texts into the run's unfinished entry, so that the refusal of
// later runs names the real cause; any other ending leaves that entry as it is.
void CDatabaseUpgraderApp::RecordFailure(const apputil::CConnectionDetails& details, CDatabaseUpgraderDlg& dialog) {
    CString errorMessage;
    CString failedSQL;
    if (dialog.GetResult(errorMessage, failedSQL) == 0) return;
    if (errorMessage.IsEmpty()) return;
    DB::Database database(details, true);
    if (m_strVersionString.IsEmpty()) m_strVersionString = kProgramVersion;
    long nEntryID = dialog.GetUnfinishedEntryID();
    if (nEntryID != 0 && database.SetUpgradeLogEntryTexts(nEntryID, errorMessage, failedSQL)) return;
    // The entry is gone: the failure is recorded all the same.
    database.AddFailedEntryToUpgradeLog(m_strUserName, m_strVersionString, GetLogBuild(), errorMessage, failedSQL);
}

CString CDatabaseUpgraderApp::GetLogUserName() const { return m_strUserName; }

CString CDatabaseUpgraderApp::GetLogVersion() const {
    return m_strVersionString.IsEmpty() ? CString(kProgramVersion) : m_strVersionString;
}

unsigned CDatabaseUpgraderApp::GetLogBuild() const {
    return m_nBuild != 0 ? static_cast<UINT>(m_nBuild) : m_nLastSelectedBuild;
}

void CDatabaseUpgraderApp::GenerateScript(CDatabaseUpgraderDlg& dialog, int nFromBuild, const CString& dbVersion,
                                          UINT nStatements) {
    // A script is handed over only when the whole upgrade assembled: a part of it would
    // still end by stamping the new build.
    if (nStatements > 0) m_bUpgradeSucceeded = false;
    CString runnerText = dialog.RunUpgrade(true);
    if (!m_bUpgradeSucceeded) {
        AfxMessageBox("No script was generated: the upgrade could not be assembled.", MB_OK | MB_ICONERROR);
        m_bErrorReported = true;
        return;
    }
    DeliverScript(AssembleBuildScript(nFromBuild, m_nBuild, m_bScriptForHosting != 0, runnerText, dbVersion));
}

void CDatabaseUpgraderApp::DeliverScript(const CString& script) {
    std::string reason;
    CString message;
    if (!m_strScriptFile.IsEmpty()) {
        if (WriteScriptFile(m_strScriptFile.str(), script, reason)) {
            message.Format("Script generated and written to '%s'.", m_strScriptFile);
            AfxMessageBox(message, MB_OK);
            return;
        }
        message.Format("The script could not be written to '%s': %s.", m_strScriptFile, reason);
    } else if (IsConsole()) {
        if (WriteScriptToStandardOutput(script, reason)) {
            AfxMessageBox("Script generated and written to standard output.", MB_OK);
            return;
        }
        message.Format("The script could not be written to standard output: %s.", reason);
    } else {
        if (CopyTextToClipboard(script)) {
            AfxMessageBox("Script generated and copied to the clipboard!", MB_OK);
            return;
        }
        message = "The script could not be copied to the clipboard.";
    }
    AfxMessageBox(message, MB_OK | MB_ICONERROR);
    m_bErrorReported = true;
}

void CDatabaseUpgraderApp::ShowAboutBox(CWnd* pParent) {
    AboutDlg dlgAbout(pParent);
    dlgAbout.DoModal();
}

int CDatabaseUpgraderApp::ExitInstance() {
    CoUninitialize();
    CWinApp::ExitInstance();
    return m_bUpgradeSucceeded && !m_bErrorReported ? 0 : 1;
}
