#include "connect/DataSourceName.h"

#include <memory>

#include "platform/afx/NoCase.h"
#include "platform/win32/ProductSettings.h"
#include "platform/win32/Registry.h"

namespace {

constexpr const char* kDefaultDataSource = "Quillex";

// The per-user value, as the registry gives it: up to its first NUL or its stored length.
bool ReadRegistryDataSource(CString& name) {
    CString subKey;
    subKey.Format("Software\\%s\\%s", "Kelvanor", "Quillex");
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    dbu::RegKeyGuard guard(key);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueEx(key, "Datasource", nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    auto buffer = std::make_unique<BYTE[]>(size + 1);
    if (RegQueryValueEx(key, "Datasource", nullptr, &type, buffer.get(), &size) != ERROR_SUCCESS) return false;
    buffer[size] = 0;
    name = CString(reinterpret_cast<const char*>(buffer.get()));
    name.Trim();
    return true;
}

}  // namespace

CString GetDataSourceName() {
    CString name;
    if (apputil::GetCommandLineArg("DataSource", name)) return name;
    if (ReadRegistryDataSource(name)) return name;
    return kDefaultDataSource;
}

apputil::CConnectionDetails MakeConnectionDetails(const CString& userName, const CString& password) {
    return apputil::CConnectionDetails(GetDataSourceName(), userName, password, false);
}

void CheckDataSourceAgreement(const apputil::CDataSourceXML& config) {
    CString connections = GetDataSourceName();
    CString settings = config.GetName();
    if (dbu::EqualsNoCase(connections.str(), settings.str())) return;
    CString message;
    message.Format(
        "The connections would go to the data source \"%s\", but the database name and the logins "
        "were read for the data source \"%s\". Nothing was sent to the server. Make the two the same: "
        "name the data source with /DataSource:%s, or set Datasource in %s to \"%s\" (or remove it), "
        "or make \"%s\" the default of the data-source configuration.",
        connections, settings, settings, dbu::GetProductSettingsPath(), settings, connections);
    throw new apputil::Exception(message);
}
