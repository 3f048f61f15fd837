#include <cstdio>

#include "interfaces/apputil/apputil.h"
#include "plan/CUpgradePlanBase.h"
#include "plan/PlaceholderValue.h"

namespace {

// The tax year this program's scripts are written for.
constexpr int kProgramYear = 2024;

using Getter = CString (apputil::CDataSourceXML::*)() const;

struct ConfiguredPlaceholder {
    const char* placeholder;
    const char* setting;  // as the data-source configuration names it
    Getter getter;
};

// In the order of replacement: a value may hold a placeholder further down the list.
constexpr ConfiguredPlaceholder kConfiguredPlaceholders[] = {
    {"$APPUSERPwd$", "StandardUser password", &apputil::CDataSourceXML::GetStandardUserPassword},
    {"$APPUSER$", "StandardUser name", &apputil::CDataSourceXML::GetStandardUserName},
    {"$OrvaneAdminPwd$", "AdminUser password", &apputil::CDataSourceXML::GetAdminUserPassword},
    {"$OrvaneAdmin$", "AdminUser name", &apputil::CDataSourceXML::GetAdminUserName},
    {"$OrvaneDMUser$", "DataMiningUser name", &apputil::CDataSourceXML::GetDataMiningUserName},
    {"$OrvaneDMUserPassword$", "DataMiningUser password", &apputil::CDataSourceXML::GetDataMiningUserPassword},
    {"$SQLAdmin$", "SQLAdmin name", &apputil::CDataSourceXML::GetSQLAdminUserName},
    // The default application user's stored values; empty when the deployment gives none.
    {"$DefaultAppUserPassword$", "DefaultAppUser password", &apputil::CDataSourceXML::GetDefaultAppUserPassword},
    {"$DefaultAppUserHash$", "DefaultAppUser hash", &apputil::CDataSourceXML::GetDefaultAppUserHash},
    {"$DefaultAppUserSalt$", "DefaultAppUser salt", &apputil::CDataSourceXML::GetDefaultAppUserSalt},
};

// Puts value in place of every placeholder, refusing a value that SQL text cannot carry.
// The message names the setting and never shows the value: it may be a password.
void ReplaceChecked(CString& text, const char* placeholder, const CString& value, const char* setting) {
    if (text.Find(placeholder) < 0) return;
    CheckPlaceholderValue(value, setting);
    text.Replace(placeholder, value);
}

}  // namespace

void CUpgradePlanBase::ExpandPlaceholders(CString& text) {
    CString year;
    year.Format("%d", kProgramYear);

    // A generated script keeps this placeholder unexpanded.
    if (!m_bGenerateScript) ReplaceChecked(text, "$database", m_strDatabaseName, "Database");
    text.Replace("$$YEAR$$", year);

    for (const ConfiguredPlaceholder& configured : kConfiguredPlaceholders) {
        // Asked for afresh each time, as the configuration's owner expects.
        const CString value = (apputil::CDataSourceXML::Instance("").*configured.getter)();
        ReplaceChecked(text, configured.placeholder, value, configured.setting);
    }
}
