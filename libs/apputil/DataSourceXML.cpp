#include "interfaces/apputil/apputil.h"
#include "libs/apputil/DataSourceRegistry.h"
#include "libs/apputil/DataSourceSettings.h"

namespace apputil {

CDataSourceXML::CDataSourceXML(std::shared_ptr<const Settings> settings) : m_pSettings(std::move(settings)) {}

CDataSourceXML& CDataSourceXML::Instance(const char* dataSourceName) {
    return DataSourceRegistry::Process().Instance(dataSourceName ? dataSourceName : "");
}

CString CDataSourceXML::GetDatabase() const { return CString(m_pSettings->database); }
CString CDataSourceXML::GetAdminUserName() const { return CString(m_pSettings->adminUser.name); }
CString CDataSourceXML::GetAdminUserPassword() const { return CString(m_pSettings->adminUser.password); }
CString CDataSourceXML::GetStandardUserName() const { return CString(m_pSettings->standardUser.name); }
CString CDataSourceXML::GetStandardUserPassword() const { return CString(m_pSettings->standardUser.password); }
CString CDataSourceXML::GetDataMiningUserName() const { return CString(m_pSettings->dataMiningUser.name); }
CString CDataSourceXML::GetDataMiningUserPassword() const { return CString(m_pSettings->dataMiningUser.password); }
CString CDataSourceXML::GetSQLAdminUserName() const { return CString(m_pSettings->sqlAdminName); }

}  // namespace apputil
