#include "tests/support/ScriptConfiguration.h"

#include <unistd.h>

namespace dbutest {

const ScriptLogins& TestLogins() {
    static const ScriptLogins logins = [] {
        const std::string pid = std::to_string(::getpid());
        return ScriptLogins{"dbu_admin_" + pid, "Dbu-Admin-pw-" + pid, "dbu_user_" + pid, "Dbu-User-pw-" + pid,
                            "dbu_dm_" + pid,    "Dbu-Dm-pw-" + pid,    "dbu_sa_" + pid,   "Dbu-Sa-pw-" + pid};
    }();
    return logins;
}

std::string TestDataSourceXml() {
    const ScriptLogins& l = TestLogins();
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<DataSources default=\"Quillex\">\n"
           "  <DataSource name=\"Quillex\" engine=\"local\">\n"
           "    <Server folder=\"LocalServer\"/>\n"
           "    <Database>Quillex</Database>\n"
           "    <AdminUser name=\"" +
           l.admin + "\" password=\"" + l.adminPassword +
           "\"/>\n"
           "    <StandardUser name=\"" +
           l.standard + "\" password=\"" + l.standardPassword +
           "\"/>\n"
           "    <DataMiningUser name=\"" +
           l.dataMining + "\" password=\"" + l.dataMiningPassword +
           "\"/>\n"
           "    <SQLAdmin name=\"" +
           l.sqlAdmin +
           "\"/>\n"
           "  </DataSource>\n"
           "</DataSources>\n";
}

}  // namespace dbutest
