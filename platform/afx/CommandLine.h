#pragma once

#include <string>
#include <vector>

#include "platform/afx/CCommandLineInfo.h"

// The process's command line, kept by main for the framework and the libraries.
void AfxSetCommandLine(int argc, const char* const* argv);
const std::vector<std::string>& AfxGetCommandLineArguments();  // without the program name

// The process's own argument storage (main's argv), so that a secret given on the command
// line can be taken out of what other users of the machine see (/proc/PID/cmdline).
void AfxSetProcessArgumentStorage(int argc, char** argv);
// Overwrites the value of every argument that gives the key (as the key parser reads it)
// in that storage. The private copy above keeps the value for the program.
void AfxHideCommandLineValue(const char* key);

// Feeds every argument of the process's command line to info, as the framework does.
void AfxParseCommandLine(CCommandLineInfo& info);
