#pragma once

#include "interfaces/apputil/apputil.h"
#include "platform/afx/CString.h"

// The data source every connection uses: the command line's DataSource (as given), else
// the per-user setting Datasource (trimmed), else "Quillex". Looked up again at every call.
CString GetDataSourceName();

// Details for GetDataSourceName() with this SQL Server login.
apputil::CConnectionDetails MakeConnectionDetails(const CString& userName, const CString& password);

// Raises apputil::Exception* when the data source whose settings were read (config) is not
// the one the connections use, so that nothing is sent with one database's logins to another.
void CheckDataSourceAgreement(const apputil::CDataSourceXML& config);
