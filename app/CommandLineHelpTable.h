#pragma once

// The keys dbupgrader knows and the forms it is called in: data only, so that --help and the
// manual page generator (tools/manpage) print them from one table.

#include <cstddef>

namespace dbu::help {

// One way of calling the program. Continuation lines line up under the first word's end.
struct SynopsisForm {
    const char* lines[2];  // the second may be null
    const char* note;      // printed after the last line, or null
};

inline constexpr SynopsisForm kSynopsis[] = {
    {{"dbupgrader [/DataSource:NAME] [/UpgradePath:FILE] [/Build:N] [/VersionString:TEXT] [/UserName:TEXT]",
      "[/Autorun] [/NoGrant] [/Console] [/Report:FILE]"},
     nullptr},
    {{"dbupgrader /GenerateScript [/ScriptFile:FILE] [/DataSource:NAME] [/Console] [/Report:FILE]", nullptr}, nullptr},
    {{"dbupgrader /CreateSecurity [/SQLLogin:NAME] [/DataSource:NAME] [/Report:FILE]", nullptr},
     "(password: DBUPGRADER_SQLPWD)"},
    {{"dbupgrader --help | -h | /? | --version", nullptr}, nullptr},
};

// One entry of the key list. Information keys are shown as typed ("--help, -h, /?").
struct HelpKey {
    const char* names[3];            // the key names the entry stands for (case ignored); unused ones null
    const char* shown;               // the entry's name in --help
    const char* value;               // the value's placeholder, or null for a key without a value
    const char* text;                // what --help says of it
    bool sameLine;                   // --help prints it after the previous entry, on that entry's line
    const char* pageText = nullptr;  // what the manual page says instead of text, or null
};

inline constexpr HelpKey kKeys[] = {
    {{"DataSource"},
     "DataSource",
     "NAME",
     "the data source of DataSources.xml to use; without it, the default one",
     false},
    {{"UpgradePath"},
     "UpgradePath",
     "FILE",
     "the manifest; default DatabaseUpgrades.xml in the data-file folder",
     false},
    {{"Build"}, "Build", "N", "the target build; default the product build number", false},
    {{"VersionString"},
     "VersionString",
     "TEXT",
     "the version text stamped into the database (default \"24.0\")",
     false},
    {{"UserName"}, "UserName", "TEXT", "the user name written into UpgradeLog", false},
    {{"Autorun"}, "Autorun", nullptr, "start the upgrade as soon as the upgrade dialog opens", false},
    {{"NoGrant"},
     "NoGrant",
     nullptr,
     "leave out script 136 (the call of the security procedure and the compatibility level)",
     false},
    {{"GenerateScript"},
     "GenerateScript",
     nullptr,
     "write the whole upgrade as one T-SQL script (behind the generation password)",
     false},
    {{"ScriptFile"}, "ScriptFile", "FILE", "with GenerateScript: write the script to this file (mode 0600)", false},
    {{"Report"}, "Report", "FILE", "at the end of the run, write what it did to this file as JSON (mode 0600)", false},
    {{"CreateSecurity"},
     "CreateSecurity",
     nullptr,
     "create the product's security procedure, logins, users and grants",
     false},
    {{"SQLLogin"}, "SQLLogin", "NAME", "with CreateSecurity: the SQL Server login", false},
    {{"SQLPwd"},
     "SQLPwd",
     "PASSWORD",
     "with CreateSecurity: its password (prefer the variable DBUPGRADER_SQLPWD)",
     false},
    {{"Console"}, "Console", nullptr, "the console front end even where a display is available", false},
    {{"help", "h", "?"}, "--help, -h, /?", nullptr, "this text", false, "print the usage to standard output"},
    {{"version"}, "--version", nullptr, "the version", true, "print the version to standard output"},
};

// The width of the name column of --help's key list.
inline constexpr std::size_t kShownWidth = 16;

}  // namespace dbu::help
