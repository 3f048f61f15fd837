#pragma once

#include <string>

#include "platform/afx/CString.h"

// The generated upgrade script: the header for the two builds, the hosting line, the
// runner's text, the version line, the What's New line when the database's version is not
// the program's, and the security call written as a plain EXEC.
CString AssembleBuildScript(int fromBuild, int targetBuild, bool forHosting, const CString& runnerText,
                            const CString& databaseVersion);

// Writes text to path through a file of mode 0600 beside it, renamed over it once whole,
// so that no reader ever sees a part of it. False with the reason when it could not.
bool WriteScriptFile(const std::string& path, const CString& text, std::string& reason);

// Writes the whole text to standard output. False with the reason when it could not.
bool WriteScriptToStandardOutput(const CString& text, std::string& reason);
