#include "connect/CConnectBase.h"

#include "connect/CDatabaseAdminLoginDlg.h"
#include "connect/DataSourceName.h"
#include "connect/IsSysAdmin.h"

BOOL CConnectBase::GetAdminConnectionDetails(apputil::CConnectionDetails& details) {
    apputil::CDataSourceXML& config = apputil::CDataSourceXML::Instance("");
    details = apputil::CConnectionDetails(GetDataSourceName(), config.GetAdminUserName(),
                                          config.GetAdminUserPassword(), false);
    if (IsSysAdmin(details.GetConnectionString())) return TRUE;

    details = apputil::CConnectionDetails(GetDataSourceName(), "", "", true);
    if (IsSysAdmin(details.GetConnectionString())) return TRUE;

    CDatabaseAdminLoginDlg dialog(details, nullptr);
    return dialog.DoModal() == IDOK ? TRUE : FALSE;
}
