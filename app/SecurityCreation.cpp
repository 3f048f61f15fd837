#include <cstdlib>

#include "app/CDatabaseUpgraderApp.h"
#include "connect/DataSourceName.h"
#include "interfaces/sqlstore/sqlstore.h"
#include "plan/LoadSqlScript.h"
#include "plan/PlaceholderValue.h"
#include "plan/SplitScriptBatches.h"

namespace {

// The security procedure, the logins, users and grants, in the order they build on each other.
constexpr UINT kSecurityScripts[] = {142, 153, 143, 154, 144, 145, 146, 155, 156};

// The password for installers that cannot keep it off the command line.
constexpr const char* kPasswordVariable = "DBUPGRADER_SQLPWD";

}  // namespace

void CDatabaseUpgraderApp::BuildSecurityStatements(CStringArray& statements) {
    CString text;
    for (UINT id : kSecurityScripts) text += LoadSqlScript(id);
    ExpandPlaceholders(text);
    CStringArray batches;
    SplitScriptBatches(text, batches);
    for (const CString& batch : batches) statements.Add(batch);
}

void CDatabaseUpgraderApp::RunSecurityCreation(const apputil::CCommandLineInfoEx& info) {
    CString strUserName;
    CString strPassword;
    ReadCommandLineValue(info, "SQLLogin", strUserName);
    if (!ReadCommandLineValue(info, "SQLPwd", strPassword)) {
        const char* fromEnvironment = std::getenv(kPasswordVariable);
        if (fromEnvironment != nullptr) strPassword = fromEnvironment;
    }
    // Programs started from here (the clipboard helper) need not inherit it.
    ::unsetenv(kPasswordVariable);

    RunReportingErrors([&] {
        apputil::CConnectionDetails details(GetDataSourceName(), strUserName, strPassword, false);
        apputil::CDataSourceXML& config = apputil::CDataSourceXML::Instance("");
        m_strDatabaseName = config.GetDatabase();
        m_report.dataSource = config.GetName().str();
        m_report.database = m_strDatabaseName.str();
        CheckDataSourceAgreement(config);
        CheckPlaceholderValue(m_strDatabaseName, "Database");

        CStringArray statements;
        BuildSecurityStatements(statements);
        statements.Add("Exec Security");
        m_report.statementsPlanned = statements.GetSize();

        DB::Database database(details, true);
        database.Execute("USE " + m_strDatabaseName + "\r\n");
        for (const CString& statement : statements) {
            database.Execute(statement);
            ++m_report.statementsRun;
        }
        ReportSecurityCreated(config);
    });
}

void CDatabaseUpgraderApp::ReportSecurityCreated(apputil::CDataSourceXML& config) {
    std::string logins;
    for (const CString& name :
         {config.GetStandardUserName(), config.GetAdminUserName(), config.GetDataMiningUserName()}) {
        if (name.IsEmpty()) continue;
        if (!logins.empty()) logins += ", ";
        logins += name.str();
    }
    CString message;
    message.Format(
        "Security was created on the database '%s': the security procedure ran and made the logins of "
        "the data source%s%s%s, their database users, roles and grants.",
        m_strDatabaseName, logins.empty() ? "" : " (", logins.c_str(), logins.empty() ? "" : ")");
    AfxMessageBox(message, MB_OK);
    SetOutcome(RunOutcome::SecurityCreated,
               "database " + m_strDatabaseName.str() + (logins.empty() ? "" : "; logins " + logins));
}
