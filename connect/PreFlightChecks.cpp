#include <cstdlib>

#include "connect/CConnectBase.h"
#include "connect/EngineVersion.h"
#include "interfaces/rowreader/rowreader.h"
#include "interfaces/sqlstore/sqlstore.h"
#include "platform/afx/MessageBox.h"

namespace {

constexpr const char* kColumnProbe =
    "IF EXISTS(SELECT * FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'UpgradeLog' AND COLUMN_NAME = "
    "'strSQLStatement') AND EXISTS(SELECT * FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'UpgradeLog' AND "
    "COLUMN_NAME = 'strErrorMessage') SELECT 1 ELSE SELECT 0";
constexpr const char* kFailedRunQuery =
    "SELECT strSQLStatement, strErrorMessage FROM UpgradeLog WHERE  DATALENGTH(strErrorMessage) > 0 and "
    "strErrorMessage IS NOT NULL";
constexpr const char* kFailedRunMessage =
    "A previous upgrade of the database failed, please restore a backup and try again. If the database upgrade "
    "continues to fail then please contact support.\r\n\r\nError: %s";
constexpr const char* kUserAccessQuery = "SELECT user_access_desc FROM sys.databases WHERE name = DB_NAME()";
constexpr const char* kStillSingleUser =
    "The database is still in single-user mode: bring it back to multi-user use after restoring it.";
constexpr const char* kProductVersionQuery = "SELECT  CONVERT(char(255), SERVERPROPERTY('productversion'))";
constexpr const char* kEngineVersionStatement = "UPDATE [VERSION] SET [EngineVersionSupported] = %d";
constexpr const char* kVersionQuery = "SELECT  * from [version]";

struct ConnectionGuard {
    rowreader::CConnection* pConnection = nullptr;
    ~ConnectionGuard() {
        if (pConnection != nullptr) rowreader::CConnection::Destroy(pConnection);
    }
};

// The value of EngineVersionSupported for a server of major version 9: read, used for nothing.
void ReadEngineVersionSupported(DB::Database& database) {
    DB::Recordset version(database, kVersionQuery);
    for (long i = 0; i < version.GetNumFields(); ++i) {
        if (version.GetName(i) != "EngineVersionSupported") continue;
        if (!version.IsEOF() && !version.IsNull(i)) (void)version.GetFieldAsLong(i);
        return;
    }
}

}  // namespace

int MajorEngineVersion(const CString& strProductVersion) {
    int dot = strProductVersion.Find(".");
    if (dot < 0) return -1;
    return std::atoi(strProductVersion.Left(dot));
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the check is given a copy of the connection details
BOOL CConnectBase::PreviousUpgradeFailed(apputil::CConnectionDetails details) {
    ConnectionGuard guard;
    guard.pConnection = rowreader::CConnection::Create(details.GetConnectionString());
    {
        rowreader::CBufferedRowList probe(guard.pConnection, kColumnProbe);
        if (!probe.MoveFirst() || probe.GetFieldAsLong(0) != 1) return FALSE;
    }
    rowreader::CBufferedRowList failed(guard.pConnection, kFailedRunQuery);
    if (!failed.MoveFirst()) return FALSE;
    CString strStatement = failed.GetFieldAsString(0);
    CString strError = failed.GetFieldAsString(1);
    CString strMessage;
    strMessage.Format(kFailedRunMessage, strError);
    // A stopped run recorded no statement: an empty "SQL:" line would only puzzle.
    if (!strStatement.IsEmpty()) strMessage += "\r\nSQL: " + strStatement;
    // Single-user use outlives a run whose connection was killed.
    rowreader::CBufferedRowList access(guard.pConnection, kUserAccessQuery);
    if (access.MoveFirst() && access.GetFieldAsString(0) == "SINGLE_USER") {
        strMessage += "\r\n\r\n";
        strMessage += kStillSingleUser;
    }
    AfxMessageBox(strMessage, MB_OK);
    return TRUE;
}

void CConnectBase::CheckEngineVersion(CStringArray& statements, apputil::CConnectionDetails& details) {
    DB::Database database(details, true);
    CString strVersion;
    {
        DB::Recordset product(database, kProductVersionQuery);
        strVersion = product.GetFieldAsString(0);
    }
    int major = MajorEngineVersion(strVersion);
    if (major < 0) return;
    if (major >= 10 && major <= 16) {
        CString strStatement;
        strStatement.Format(kEngineVersionStatement, major);
        statements.Add(strStatement);
    } else if (major == 9) {
        ReadEngineVersionSupported(database);
    }
}
