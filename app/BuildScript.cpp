#include "app/BuildScript.h"

namespace {

constexpr const char* kHeader =
    "-- Script to updgrade Korbex From Build Number %d to %d\r\n\r\nUSE [Ruriduzi]\r\nGO\r\n";
constexpr const char* kHostingLine = "PRINT 'Starting Ruriduzi'\r\n";
constexpr const char* kVersionLine = "update Version set Version = '%s', nBuild=%d\r\nGO\r\n";
constexpr const char* kWhatsNewLine = "UPDATE [USER] SET bViewWhatsNew=1\r\n";
constexpr const char* kProgramVersion = "24.0";

}  // namespace

CString AssembleBuildScript(int fromBuild, int targetBuild, bool forHosting, const CString& runnerText,
                            const CString& databaseVersion) {
    CString script;
    script.Format(kHeader, fromBuild, targetBuild);
    if (forHosting) script += kHostingLine;
    script += runnerText;
    CString version;
    version.Format(kVersionLine, kProgramVersion, targetBuild);
    script += version;
    if (databaseVersion != kProgramVersion) script += kWhatsNewLine;
    script.Replace("{CALL Security}", "EXEC [Security]");
    return script;
}
