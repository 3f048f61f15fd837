#pragma once

#include "platform/afx/CString.h"

// The generated upgrade script: the header for the two builds, the hosting line, the
// runner's text, the version line, the What's New line when the database's version is not
// the program's, and the security call written as a plain EXEC.
CString AssembleBuildScript(int fromBuild, int targetBuild, bool forHosting, const CString& runnerText,
                            const CString& databaseVersion);
