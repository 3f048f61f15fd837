#include "interfaces/apputil/apputil.h"
#include "libs/apputil/DataSourceRegistry.h"
#include "libs/apputil/DataSourceSettings.h"

namespace apputil {

CDataSourceXML::CDataSourceXML(std::shared_ptr<const Impl> pImpl) : m_pImpl(std::move(pImpl)) {}

CDataSourceXML::~CDataSourceXML() = default;

CDataSourceXML& CDataSourceXML::Instance(const char* dataSourceName) {
    return DataSourceRegistry::Process().Instance(dataSourceName ? dataSourceName : "");
}

CString CDataSourceXML::GetDatabase() const {
    return CString(m_pImpl->database);
}
CString CDataSourceXML::GetAdminUserName() const {
    return CString(m_pImpl->adminUser.name);
}
CString CDataSourceXML::GetAdminUserPassword() const {
    return CString(m_pImpl->adminUser.password);
}
CString CDataSourceXML::GetStandardUserName() const {
    return CString(m_pImpl->standardUser.name);
}
CString CDataSourceXML::GetStandardUserPassword() const {
    return CString(m_pImpl->standardUser.password);
}
CString CDataSourceXML::GetDataMiningUserName() const {
    return CString(m_pImpl->dataMiningUser.name);
}
CString CDataSourceXML::GetDataMiningUserPassword() const {
    return CString(m_pImpl->dataMiningUser.password);
}
CString CDataSourceXML::GetName() const {
    return CString(m_pImpl->name);
}
CString CDataSourceXML::GetSQLAdminUserName() const {
    return CString(m_pImpl->sqlAdminName);
}
CString CDataSourceXML::GetDefaultAppUserPassword() const {
    return CString(m_pImpl->defaultAppUser.password);
}
CString CDataSourceXML::GetDefaultAppUserHash() const {
    return CString(m_pImpl->defaultAppUser.hash);
}
CString CDataSourceXML::GetDefaultAppUserSalt() const {
    return CString(m_pImpl->defaultAppUser.salt);
}

}  // namespace apputil
