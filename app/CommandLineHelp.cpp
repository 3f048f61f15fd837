#include "app/CommandLineHelp.h"

#include <cstdio>

#include "platform/afx/CommandLineKeys.h"
#include "platform/afx/NoCase.h"
#include "platform/ui/PrintableText.h"

namespace {

constexpr const char* kKnownKeys[] = {
    "CreateSecurity", "GenerateScript", "Autorun", "NoGrant", "UpgradePath", "VersionString", "UserName",
    "DataSource",     "Build",          "SQLLogin", "SQLPwd", "ScriptFile",  "Console",       "help",
    "h",              "?",              "version",
};

constexpr const char* kUsage =
    "Usage: dbupgrader [/DataSource:NAME] [/UpgradePath:FILE] [/Build:N] [/VersionString:TEXT] [/UserName:TEXT]\n"
    "                  [/Autorun] [/NoGrant] [/Console]\n"
    "       dbupgrader /GenerateScript [/ScriptFile:FILE]\n"
    "       dbupgrader /CreateSecurity [/SQLLogin:NAME] [/DataSource:NAME]   (password: DBUPGRADER_SQLPWD)\n"
    "\n"
    "  DataSource      the data source of DataSources.xml to use; without it, the default one\n"
    "  UpgradePath     the manifest; default DatabaseUpgrades.xml in the data-file folder\n"
    "  Build           the target build; default the product build number\n"
    "  VersionString   the version text stamped into the database (default \"24.0\")\n"
    "  UserName        the user name written into UpgradeLog\n"
    "  Autorun         start the upgrade as soon as the upgrade dialog opens\n"
    "  NoGrant         leave out script 136 (the call of the security procedure and the compatibility level)\n"
    "  GenerateScript  write the whole upgrade as one T-SQL script (behind the generation password)\n"
    "  ScriptFile      with GenerateScript: write the script to this file (mode 0600)\n"
    "  CreateSecurity  create the product's security procedure, logins, users and grants\n"
    "  SQLLogin        with CreateSecurity: the SQL Server login\n"
    "  SQLPwd          with CreateSecurity: its password (prefer the variable DBUPGRADER_SQLPWD)\n"
    "  Console         the console front end even where a display is available\n"
    "  --help, -h, /?  this text;  --version  the version\n"
    "\n"
    "Keys: /Key, /Key:Value, -Key, -Key:Value, -Key=Value, --Key=Value; names ignore case.\n"
    "Exit code: 0 done (or stopped on purpose), 1 an error was reported or the upgrade did not complete.\n";

bool IsKnown(const std::string& name) {
    for (const char* known : kKnownKeys)
        if (dbu::EqualsNoCase(name, known)) return true;
    return false;
}

}  // namespace

bool HandleInformationKeys(const apputil::CCommandLineInfoEx& info) {
    if (info.DoesKeyExist("help") == 1 || info.DoesKeyExist("h") == 1 || info.DoesKeyExist("?") == 1) {
        std::fputs(kUsage, stdout);
        std::fflush(stdout);
        return true;
    }
    if (info.DoesKeyExist("version") == 1) {
        std::printf("Database Upgrader %s (build %s)\n", DBU_VERSION_TEXT, DBU_PRODUCT_BUILD_TEXT);
        std::fflush(stdout);
        return true;
    }
    return false;
}

void WarnUnknownKeys() {
    for (const std::string& name : dbu::CommandLineKeys::FromProcess().Names()) {
        if (IsKnown(name)) continue;
        // A name is the caller's bytes: no escape sequence of it reaches the terminal.
        std::fprintf(stderr, "Database Upgrader: the key /%s is not known and is ignored.\n",
                     dbu::ui::PrintableText(name).c_str());
    }
}
