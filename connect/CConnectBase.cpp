#include "connect/CConnectBase.h"

#include "connect/CDatabaseAdminLoginDlg.h"
#include "connect/DataSourceName.h"
#include "connect/IsSysAdmin.h"
#include "platform/afx/CException.h"

namespace {

// While another connection holds the database alone no login can pass, so asking for one
// would only blame the user's password: the reason is raised instead.
bool PassesSysAdminTest(const apputil::CConnectionDetails& details) {
    CString refusal;
    if (IsSysAdmin(details.GetConnectionString(), refusal)) return true;
    if (IsHeldByAnotherUser(refusal)) throw new CTextException(refusal);
    return false;
}

}  // namespace

BOOL CConnectBase::GetAdminConnectionDetails(apputil::CConnectionDetails& details) {
    apputil::CDataSourceXML& config = apputil::CDataSourceXML::Instance("");
    details = apputil::CConnectionDetails(GetDataSourceName(), config.GetAdminUserName(), config.GetAdminUserPassword(),
                                          false);
    if (PassesSysAdminTest(details)) return TRUE;

    details = apputil::CConnectionDetails(GetDataSourceName(), "", "", true);
    if (PassesSysAdminTest(details)) return TRUE;

    CDatabaseAdminLoginDlg dialog(details, nullptr);
    if (dialog.DoModal() == IDOK) return TRUE;
    m_bLoginAnsweredByNobody = dialog.WasAnsweredByNobody();
    return FALSE;
}
