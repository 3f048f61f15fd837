#include "interfaces/apputil/apputil.h"
#include "libs/apputil/ConnectionText.h"
#include "libs/apputil/DataSourceRegistry.h"
#include "libs/apputil/DataSourceSettings.h"
#include "platform/win32/SecretWipe.h"

namespace apputil {

CConnectionDetails::CConnectionDetails() = default;

CConnectionDetails::CConnectionDetails(CString dataSource, CString userName, CString password, bool integratedSecurity)
    : m_strDataSource(std::move(dataSource)),
      m_strUserName(std::move(userName)),
      m_strPassword(std::move(password)),
      m_bIntegratedSecurity(integratedSecurity) {
    dbu::WipeString(password);  // what the move left in the argument
}

CConnectionDetails& CConnectionDetails::operator=(const CConnectionDetails& other) {
    if (this != &other) {
        dbu::WipeString(m_strPassword);
        m_strDataSource = other.m_strDataSource;
        m_strUserName = other.m_strUserName;
        m_strPassword = other.m_strPassword;
        m_bIntegratedSecurity = other.m_bIntegratedSecurity;
    }
    return *this;
}

CConnectionDetails& CConnectionDetails::operator=(CConnectionDetails&& other) noexcept {
    if (this != &other) {
        dbu::WipeString(m_strPassword);
        m_strDataSource = std::move(other.m_strDataSource);
        m_strUserName = std::move(other.m_strUserName);
        m_strPassword = std::move(other.m_strPassword);
        m_bIntegratedSecurity = other.m_bIntegratedSecurity;
        dbu::WipeString(other.m_strPassword);
    }
    return *this;
}

CConnectionDetails::~CConnectionDetails() {
    dbu::WipeString(m_strPassword);
}

CString CConnectionDetails::GetConnectionString() const {
    const DataSourceSettings& s =
        DataSourceAccess::Settings(DataSourceRegistry::Process().Resolve(m_strDataSource.str()));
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
