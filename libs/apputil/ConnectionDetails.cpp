#include "interfaces/apputil/apputil.h"
#include "libs/apputil/ConnectionText.h"
#include "libs/apputil/DataSourceRegistry.h"
#include "libs/apputil/DataSourceSettings.h"

namespace apputil {

CConnectionDetails::CConnectionDetails() = default;

CConnectionDetails::CConnectionDetails(CString dataSource, CString userName, CString password, bool integratedSecurity)
    : m_strDataSource(std::move(dataSource)),
      m_strUserName(std::move(userName)),
      m_strPassword(std::move(password)),
      m_bIntegratedSecurity(integratedSecurity) {}

CString CConnectionDetails::GetConnectionString() const {
    const DataSourceSettings& s = DataSourceAccess::Settings(DataSourceRegistry::Process().Resolve(m_strDataSource.str()));
    ConnectionTextFields fields{
        {connkey::Engine, s.engine},
        {connkey::DataSource, s.name},
        {connkey::Database, s.database},
        {connkey::User, m_bIntegratedSecurity ? std::string() : m_strUserName.str()},
        {connkey::Password, m_bIntegratedSecurity ? std::string() : m_strPassword.str()},
        {connkey::Integrated, m_bIntegratedSecurity ? "yes" : "no"},
    };
    if (s.engine == "local") {
        fields[connkey::ServerFolder] = s.serverFolder;
    } else {
        fields[connkey::Driver] = s.driver;
        fields[connkey::Host] = s.host;
        fields[connkey::Port] = s.port;
        fields[connkey::Instance] = s.instance;
        fields[connkey::Encrypt] = s.encrypt;
        fields[connkey::TrustServerCertificate] = s.trustServerCertificate;
        fields[connkey::LoginTimeout] = s.loginTimeout;
    }
    return CString(FormatConnectionText(fields));
}

CString CConnectionDetails::GetDatabase() const {
    return CString(DataSourceAccess::Settings(DataSourceRegistry::Process().Resolve(m_strDataSource.str())).database);
}

}  // namespace apputil
