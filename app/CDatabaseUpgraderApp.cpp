#include "app/CDatabaseUpgraderApp.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "app/AboutDlg.h"
#include "app/BuildScript.h"
#include "app/PrivateFile.h"
#include "app/CGenerateBuildScriptDlg.h"
#include "app/CommandLineHelp.h"
#include "app/CommandLineValues.h"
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
#include "platform/ui/PrintableText.h"
#include "platform/ui/console/ConsoleFrontEnd.h"
#include "platform/win32/Path.h"
#include "run/CDatabaseUpgraderDlg.h"
#include "run/ErrorText.h"
#include "run/PasswordMask.h"
#include "run/UpgradeJournal.h"

namespace {

constexpr const char* kManifestFileName = "DatabaseUpgrades.xml";
constexpr const char* kProgramVersion = "24.0";
constexpr const char* kWhatsNew = "UPDATE [USER] SET bViewWhatsNew=1";
constexpr UINT kTooOldStringId = 102;

constexpr const char* kNobodyToLogIn =
    "No administrator login could connect, and nobody is here to type one: nothing was upgraded.";
constexpr const char* kNobodyToGenerate = "Nobody is here to type the generation password: no script was generated.";
constexpr const char* kNobodyToUpgrade =
    "Nobody is here to press Upgrade: nothing was upgraded. Give the key Autorun to upgrade without a person.";
constexpr const char* kStoppedPartWay =
    "The upgrade was stopped part-way, after %d of its %d statements. The database must be restored from its "
    "backup before it can be upgraded again.";
constexpr const char* kStoppedBeforeFirstStatement =
    "The upgrade was stopped before its first statement: nothing was changed.";
constexpr const char* kWhatsNewFailed =
    "The database was upgraded and stamped, but the What's New flag of its users could not be set.\n\n"
    "Statement: %s\n\nError: %s";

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
    } catch (...) {
        const CString text = CurrentErrorText();
        m_report.errorText = text.str();
        AfxMessageBox(text, MB_OK);
    }
    m_bErrorReported = true;
    if (!m_eOutcome) SetOutcome(RunOutcome::Error);
    return false;
}

void CDatabaseUpgraderApp::SetOutcome(RunOutcome outcome, std::string detail) {
    m_eOutcome = outcome;
    m_strOutcomeDetail = std::move(detail);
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
    ReadCommandLineValue(cmdInfo, "Report", m_strReportFile);

    if (cmdInfo.DoesKeyExist("CreateSecurity") == 1) {
        m_report.mode = "create-security";
        RunSecurityCreation(cmdInfo);
        return FALSE;
    }
    // Only security creation reads the password; no program started later inherits it.
    ::unsetenv("DBUPGRADER_SQLPWD");

    m_report.mode = cmdInfo.DoesKeyExist("GenerateScript") == 1 ? "generate-script" : "upgrade";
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
        CheckTextKeyValue("VersionString", m_strVersionString);
        CheckTextKeyValue("UserName", m_strUserName);
        apputil::CDataSourceXML& config = apputil::CDataSourceXML::Instance(strDataSource);
        m_strDatabaseName = config.GetDatabase();
        m_report.dataSource = config.GetName().str();
        m_report.database = m_strDatabaseName.str();
        CheckDataSourceAgreement(config);
        CheckPlaceholderValue(m_strDatabaseName, "Database");
    });
    if (!configured) return FALSE;

    m_bGenerateScript = cmdInfo.DoesKeyExist("GenerateScript") == 1;
    CString strBuild;
    ReadCommandLineValue(cmdInfo, "Build", strBuild);
    // Build-script generation ignores the key: only an upgrade refuses a wrong one.
    if (!m_bGenerateScript && !RunReportingErrors([&] { m_nBuild = ParseTargetBuild(strBuild); })) return FALSE;

    int nFromBuild = 0;
    if (m_bGenerateScript) {
        m_strUpgradePath = DefaultManifestPath();
        CGenerateBuildScriptDlg dialog(nullptr);
        if (dialog.DoModal() != IDOK) {
            if (dialog.WasAnsweredByNobody()) {
                AfxMessageBox(kNobodyToGenerate, MB_OK | MB_ICONERROR);
                m_bErrorReported = true;
                SetOutcome(RunOutcome::Stopped, "nobody answered the build-script dialog; no script was generated");
            } else {
                SetOutcome(RunOutcome::Stopped, "the build-script dialog was cancelled; no script was generated");
            }
            return FALSE;
        }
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
    if (!GetAdminConnectionDetails(details)) {
        if (m_bLoginAnsweredByNobody) {
            AfxMessageBox(kNobodyToLogIn, MB_OK | MB_ICONERROR);
            m_bErrorReported = true;
            SetOutcome(RunOutcome::NoLogin, "nobody was here to type a login");
        } else {
            SetOutcome(RunOutcome::NoLogin, "the login dialog was cancelled");
        }
        return;
    }

    UINT dbBuild = 0;
    CString dbVersion;
    {
        DB::Database database(details, true);
        dbBuild = database.GetBuild();
        if (m_bGenerateScript) dbBuild = static_cast<UINT>(nFromBuild);
        dbVersion = database.GetVersion();
        if (!m_bGenerateScript) CheckStampedTextsFit(database);
        database.Close();
    }
    m_report.versionBefore = m_report.versionAfter = dbVersion.str();
    m_report.buildBefore = m_report.buildAfter = dbBuild;

    if (PreviousUpgradeFailed(details)) {
        m_bErrorReported = true;
        SetOutcome(RunOutcome::RefusedPreviousFailure, "restore the database from its backup");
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
        SetOutcome(RunOutcome::TooOld, "build " + std::to_string(dbBuild) + "; the manifest upgrades from build " +
                                           std::to_string(earliestBuild));
        return;
    }
    CheckTargetBuildCoversPlan();
    CheckEngineVersion(statements, details);

    CDatabaseUpgraderDlg dialog(&statements, details, nullptr);
    if (m_bGenerateScript) {
        GenerateScript(dialog, nFromBuild, dbVersion, static_cast<UINT>(statements.GetSize()));
        return;
    }

    dialog.SetPlanBuild(dbBuild);
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    m_report.statementsPlanned = dialog.GetStatementCount();
    m_report.statementsRun = dialog.GetStatementsRun();
    CString errorMessage;
    CString failedSQL;
    dialog.GetResult(errorMessage, failedSQL);
    if (!errorMessage.IsEmpty()) m_report.errorText = errorMessage.str();
    if (!failedSQL.IsEmpty()) m_report.failedStatement = failedSQL.str();
    if (m_bUpgradeSucceeded) {
        StampDatabase(details, dbBuild, dbVersion, dialog.GetUnfinishedEntryID());
    } else {
        ReportRunEnding(dialog);
        RecordFailure(details, dialog);
    }
}

void CDatabaseUpgraderApp::CheckStampedTextsFit(DB::Database& database) {
    struct Column {
        const char* key;
        const CString* value;
        const char* table;
        const char* column;
    };
    const Column columns[] = {
        {"VersionString", &m_strVersionString, "Version", "Version"},
        {"VersionString", &m_strVersionString, "UpgradeLog", "strVersion"},
        {"UserName", &m_strUserName, "UpgradeLog", "strUserName"},
    };
    for (const Column& c : columns) {
        const long length = CountColumnCharacters(*c.value);
        if (length == 0) continue;
        const long room = database.GetColumnTextLength(c.table, c.column);
        if (room < 0 || length <= room) continue;
        CString message;
        message.Format(
            "The value of the key %s is %ld characters long, and this database's column %s.%s holds at "
            "most %ld: give a shorter one. Nothing was changed.",
            c.key, length, c.table, c.column, room);
        throw new CTextException(message);
    }
}

// A target below a step that runs would stamp a build under that step, and the next run
// would run the step again.
void CDatabaseUpgraderApp::CheckTargetBuildCoversPlan() const {
    const UINT target = static_cast<UINT>(m_nBuild);
    if (m_nHighestSelectedBuild == 0 || target >= m_nHighestSelectedBuild) return;
    CString message;
    message.Format(
        "The target build %u is below build %u, a step of the manifest that this upgrade would run: "
        "give a target build of at least %u%s. Nothing was changed.",
        target, m_nHighestSelectedBuild, m_nHighestSelectedBuild,
        m_bGenerateScript ? "" : " (the key Build), or leave the key out");
    throw new CTextException(message);
}

// What the person (or an installer's log) is told when the dialog closed without a complete run.
void CDatabaseUpgraderApp::ReportRunEnding(const CDatabaseUpgraderDlg& dialog) {
    using Ending = CDatabaseUpgraderDlg::RunEnding;
    const int total = dialog.GetStatementCount();
    const std::string counted = std::to_string(dialog.GetStatementsRun()) + " of " + std::to_string(total);
    switch (dialog.GetRunEnding()) {
        case Ending::NotRun:
            if (dialog.WasAnsweredByNobody()) {
                AfxMessageBox(kNobodyToUpgrade, MB_OK | MB_ICONERROR);
                SetOutcome(RunOutcome::Stopped, "nobody pressed Upgrade; nothing was changed");
            } else {
                SetOutcome(RunOutcome::Stopped, "cancelled before the upgrade began; nothing was changed");
            }
            return;
        case Ending::Cancelled: {
            const bool changed = dialog.GetUnfinishedEntryID() != 0;
            CString message;
            if (changed)
                message.Format(kStoppedPartWay, dialog.GetStatementsRun(), total);
            else
                message = kStoppedBeforeFirstStatement;
            // A termination request wants the program to end: nobody is asked to press OK.
            if (dialog.WasStoppedBySignal())
                std::fprintf(stderr, "Database Upgrader: %s\n", message.GetString());
            else
                AfxMessageBox(message, MB_OK | MB_ICONWARNING);
            SetOutcome(RunOutcome::Stopped,
                       changed ? "after statement " + counted + "; restore the database from its backup"
                               : "before the first statement; nothing was changed");
            return;
        }
        case Ending::StatementFailed:
            SetOutcome(RunOutcome::Failed, "at statement " + std::to_string(dialog.GetStatementsRun() + 1) + " of " +
                                               std::to_string(total));
            return;
        case Ending::PlanOutdated:
            SetOutcome(RunOutcome::Error, "the database changed after the plan was read; nothing was changed");
            return;
        case Ending::Error:
        case Ending::Completed:
            SetOutcome(RunOutcome::Error);
            return;
    }
}

// The database ends stamped and clean, or still marked by the run's unfinished entry; a
// stamp that fails makes the run a failed one.
void CDatabaseUpgraderApp::StampDatabase(const apputil::CConnectionDetails& details, UINT dbBuild,
                                         const CString& dbVersion, long nUnfinishedEntryID) {
    const bool buildRises = dbBuild < static_cast<UINT>(m_nBuild);
    bool stamped = false;
    try {
        DB::Database database(details, true);
        if (m_strVersionString.IsEmpty()) m_strVersionString = kProgramVersion;
        UpgradeJournal(database, LogEntry())
            .Stamp(m_strVersionString, GetLogBuild(), buildRises, static_cast<UINT>(m_nBuild), nUnfinishedEntryID);
        stamped = true;
        m_report.versionAfter = m_strVersionString.str();
        m_report.buildAfter = GetLogBuild();
        // The stamp ends the upgrade: nothing after it may mark the database as failed.
        if (buildRises)
            SetOutcome(RunOutcome::Upgraded,
                       "from build " + std::to_string(dbBuild) + " to " + std::to_string(GetLogBuild()));
        else
            SetOutcome(RunOutcome::NothingToDo, "the database was at build " + std::to_string(dbBuild) +
                                                    " already; it is stamped build " + std::to_string(GetLogBuild()));
        if (dbVersion != kProgramVersion) SetWhatsNewFlag(database);
        database.Close();
    } catch (const _com_error& e) {
        if (stamped) return;  // only the closing of the connection failed
        m_bUpgradeSucceeded = false;
        SetOutcome(RunOutcome::Failed, "at the stamp");
        MarkStampFailure(details, nUnfinishedEntryID, e.Description());
        throw;
    } catch (...) {
        if (stamped) throw;
        m_bUpgradeSucceeded = false;
        SetOutcome(RunOutcome::Failed, "at the stamp");
        throw;
    }
}

void CDatabaseUpgraderApp::SetWhatsNewFlag(DB::Database& database) noexcept {
    CString description;
    try {
        database.Execute(kWhatsNew);
        return;
    } catch (const _com_error& e) {
        description = e.Description();
    } catch (const std::exception& e) {
        description = e.what();
    } catch (...) {
        description = "an unexpected error";
    }
    try {
        CString message;
        message.Format(kWhatsNewFailed, kWhatsNew, PasswordMask::FromDataSource().Apply(description));
        AfxMessageBox(message, MB_OK | MB_ICONWARNING);
        m_strOutcomeDetail += "; the What's New flag was not set";
    } catch (...) {
        // The database is upgraded and stamped whatever the report could do.
    }
}

// The stamp's error goes into the run's entry, or into a new one when that entry is gone, so
// that the database stays marked; the stamp's own error is the one reported.
void CDatabaseUpgraderApp::MarkStampFailure(const apputil::CConnectionDetails& details, long nUnfinishedEntryID,
                                            const CString& errorMessage) noexcept {
    try {
        DB::Database database(details, true);
        UpgradeJournal(database, LogEntry()).MarkStampFailure(nUnfinishedEntryID, errorMessage);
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
    const CString refusal =
        UpgradeJournal(database, LogEntry()).RecordFailure(dialog.GetUnfinishedEntryID(), errorMessage, failedSQL);
    if (refusal.IsEmpty()) return;
    CString message;
    message.Format(
        "The cause of the failure could not be recorded in UpgradeLog: %s\n\nThe database stays marked "
        "as an upgrade that did not finish. The failure was: %s",
        PasswordMask::FromDataSource().Apply(refusal), errorMessage);
    AfxMessageBox(message, MB_OK | MB_ICONERROR);
}

CString CDatabaseUpgraderApp::GetLogUserName() const {
    return m_strUserName;
}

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
    m_report.statementsPlanned = dialog.GetStatementCount();
    m_report.statementsRun = dialog.GetStatementsRun();
    if (!m_bUpgradeSucceeded) {
        AfxMessageBox("No script was generated: the upgrade could not be assembled.", MB_OK | MB_ICONERROR);
        m_bErrorReported = true;
        SetOutcome(RunOutcome::Failed, "the upgrade could not be assembled; no script was generated");
        return;
    }
    m_report.versionAfter = kProgramVersion;
    m_report.buildAfter = m_nBuild;
    DeliverScript(AssembleBuildScript(nFromBuild, m_nBuild, m_bScriptForHosting != 0, runnerText, dbVersion));
}

void CDatabaseUpgraderApp::DeliverScript(const CString& script) {
    std::string reason;
    CString message;
    if (!m_strScriptFile.IsEmpty()) {
        if (WritePrivateFile(m_strScriptFile.str(), script, reason)) {
            message.Format("Script generated and written to '%s'.", m_strScriptFile);
            AfxMessageBox(message, MB_OK);
            SetOutcome(RunOutcome::ScriptGenerated, "written to " + m_strScriptFile.str());
            return;
        }
        message.Format("The script could not be written to '%s': %s.", m_strScriptFile, reason);
    } else if (IsConsole()) {
        if (WriteToStandardOutput(script, reason)) {
            AfxMessageBox("Script generated and written to standard output.", MB_OK);
            SetOutcome(RunOutcome::ScriptGenerated, "written to standard output");
            return;
        }
        message.Format("The script could not be written to standard output: %s.", reason);
    } else {
        if (CopyTextToClipboard(script)) {
            AfxMessageBox("Script generated and copied to the clipboard!", MB_OK);
            SetOutcome(RunOutcome::ScriptGenerated, "copied to the clipboard");
            return;
        }
        message = "The script could not be copied to the clipboard.";
    }
    AfxMessageBox(message, MB_OK | MB_ICONERROR);
    m_bErrorReported = true;
    SetOutcome(RunOutcome::Error, "the script was not delivered");
}

// Its texts pass the same mask as UpgradeLog's; a report that cannot be written is an error.
void CDatabaseUpgraderApp::WriteReport() {
    m_report.outcome = RunOutcomeName(*m_eOutcome);
    m_report.detail = m_strOutcomeDetail;
    std::string reason;
    try {
        PasswordMask mask = PasswordMask::FromDataSource();
        for (std::optional<std::string>* text : {&m_report.errorText, &m_report.failedStatement})
            if (*text) *text = mask.Apply(CString(**text)).str();
        if (WritePrivateFile(m_strReportFile.str(), CString(m_report.ToJson()), reason)) return;
    } catch (...) {
        reason = CurrentErrorText().str();
    }
    CString message;
    message.Format("The report could not be written to '%s': %s.", m_strReportFile, reason.c_str());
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
    if (m_eOutcome && !m_strReportFile.IsEmpty()) WriteReport();
    const int exitCode = m_bUpgradeSucceeded && !m_bErrorReported ? 0 : 1;
    // Every run ends with one line that names its outcome, for an installer's log.
    if (m_eOutcome) {
        std::fprintf(stderr, "%s\n", dbu::ui::PrintableText(RunOutcomeLine(*m_eOutcome, m_strOutcomeDetail)).c_str());
        std::fflush(stderr);
    }
    return exitCode;
}
