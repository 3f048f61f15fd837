#pragma once

#include <string>
#include <vector>

#include "platform/afx/CCommandLineInfo.h"

// The process's command line, kept by main for the framework and the libraries.
void AfxSetCommandLine(int argc, const char* const* argv);
const std::vector<std::string>& AfxGetCommandLineArguments();  // without the program name

// Feeds every argument of the process's command line to info, as the framework does.
void AfxParseCommandLine(CCommandLineInfo& info);
