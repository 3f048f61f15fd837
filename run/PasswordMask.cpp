#include "run/PasswordMask.h"

#include <algorithm>

#include "interfaces/apputil/apputil.h"
#include "run/CDatabaseUpgraderDlg.h"

PasswordMask::PasswordMask(std::vector<CString> passwords) : m_passwords(std::move(passwords)) {
    std::erase_if(m_passwords, [](const CString& password) { return password.IsEmpty(); });
    std::stable_sort(m_passwords.begin(), m_passwords.end(),
                     [](const CString& a, const CString& b) { return a.GetLength() > b.GetLength(); });
}

PasswordMask PasswordMask::FromDataSource() {
    try {
        apputil::CDataSourceXML& config = apputil::CDataSourceXML::Instance("");
        return PasswordMask({config.GetStandardUserPassword(), config.GetAdminUserPassword(),
                             config.GetDataMiningUserPassword(), config.GetDefaultAppUserPassword(),
                             config.GetDefaultAppUserHash()});
    } catch (apputil::Exception* e) {
        // A configuration that cannot be read put no password into any statement either.
        e->Delete();
        return PasswordMask({});
    }
}

CString PasswordMask::Apply(CString text) const {
    for (const CString& password : m_passwords) text.Replace(password, CDatabaseUpgraderDlg::kPasswordMask);
    return text;
}
