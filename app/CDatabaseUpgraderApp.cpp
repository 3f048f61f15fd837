#include "app/CDatabaseUpgraderApp.h"

#include "app/AboutDlg.h"
#include "interfaces/prodinfo/prodinfo.h"
#include "interfaces/sqlstore/sqlstore.h"
#include "platform/afx/CRuntime.h"
#include "platform/afx/MessageBox.h"
#include "platform/com/ComError.h"
#include "platform/com/ComInit.h"
#include "platform/win32/Path.h"

namespace {

constexpr const char* kManifestFileName = "DatabaseUpgrades.xml";
constexpr UINT kTooOldStringId = 102;

bool IsMarker(const CString& entry) { return entry == "**NO_TRANSACTION**" || entry == "**WITH_TRANSACTION**"; }

// The batches the runner would send: entries that are neither blank nor markers.
int CountBatches(const CStringArray& statements) {
    int count = 0;
    for (const CString& statement : statements) {
        CString entry = statement;
        entry.Trim();
        if (!entry.IsEmpty() && !IsMarker(entry)) ++count;
    }
    return count;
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

BOOL CDatabaseUpgraderApp::InitInstance() {
    CoInitialize(nullptr);
    AfxEnableControlContainer();
    SetAppName("Database Upgrader");

    apputil::CCommandLineInfoEx cmdInfo;
    ParseCommandLine(cmdInfo);
    if (cmdInfo.DoesKeyExist("CreateSecurity") == 1 || cmdInfo.DoesKeyExist("GenerateScript") == 1) {
        AfxMessageBox("This build of the Database Upgrader shows the upgrade plan only: security creation and "
                      "build-script generation are not part of it.",
                      MB_OK | MB_ICONINFORMATION);
        return FALSE;
    }
    m_bAutorun = cmdInfo.DoesKeyExist("Autorun") == 1;
    m_bNoGrant = cmdInfo.DoesKeyExist("NoGrant") == 1;
    CString strDataSource;
    ReadCommandLineValue(cmdInfo, "UpgradePath", m_strUpgradePath);
    ReadCommandLineValue(cmdInfo, "VersionString", m_strVersionString);
    ReadCommandLineValue(cmdInfo, "UserName", m_strUserName);
    ReadCommandLineValue(cmdInfo, "DataSource", strDataSource);

    CString strBuild;
    ReadCommandLineValue(cmdInfo, "Build", strBuild);
    m_nBuild = Atoi32(strBuild);
    if (m_nBuild == 0) m_nBuild = BuildNumber::GetBuildNumber();

    // A fault in the configuration is reported like every other error, never left to
    // end the process.
    try {
        m_strDatabaseName = apputil::CDataSourceXML::Instance(strDataSource).GetDatabase();
        if (m_strUpgradePath.IsEmpty())
            m_strUpgradePath = CString(dbu::JoinPath(GetDataFileDir(nullptr).str(), kManifestFileName));
        ShowUpgradePlan(cmdInfo, strDataSource);
    } catch (const _com_error& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONERROR);
    } catch (apputil::Exception* e) {
        e->ReportError();
        e->Delete();
    }
    return FALSE;
}

void CDatabaseUpgraderApp::ShowUpgradePlan(const apputil::CCommandLineInfoEx&, const CString& strDataSource) {
    // The configured administrator login, else the account that runs the program.
    apputil::CDataSourceXML& config = apputil::CDataSourceXML::Instance("");
    CString strAdmin = config.GetAdminUserName();
    apputil::CConnectionDetails details = strAdmin.IsEmpty()
        ? apputil::CConnectionDetails(strDataSource, "", "", true)
        : apputil::CConnectionDetails(strDataSource, strAdmin, config.GetAdminUserPassword(), false);

    DB::Database database(details, true);
    UINT dbBuild = database.GetBuild();
    CString dbVersion = database.GetVersion();
    database.Close();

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

    CString strMessage;
    int batches = CountBatches(statements);
    if (batches == 0) {
        strMessage.Format("Database %s is at build %u, version %s.\n\nThe manifest holds no step above "
                          "this build: there is nothing to upgrade.\n\nManifest: %s",
                          m_strDatabaseName, dbBuild, dbVersion, m_strUpgradePath);
    } else {
        strMessage.Format("Database %s is at build %u, version %s.\n\nAn upgrade to build %d would run %d "
                          "statements: the steps of the manifest up to build %u, then the embedded scripts."
                          "\n\nManifest: %s\n\nThis build of the Database Upgrader shows the plan; it does not "
                          "change the database.",
                          m_strDatabaseName, dbBuild, dbVersion, m_nBuild, batches, m_nLastSelectedBuild,
                          m_strUpgradePath);
    }
    AfxMessageBox(strMessage, MB_OK | MB_ICONINFORMATION);
}

void CDatabaseUpgraderApp::ShowAboutBox(CWnd* pParent) {
    AboutDlg dlgAbout(pParent);
    dlgAbout.DoModal();
}

int CDatabaseUpgraderApp::ExitInstance() {
    CoUninitialize();
    CWinApp::ExitInstance();
    return m_bUpgradeSucceeded ? 0 : 1;
}
