#pragma once

#include "interfaces/apputil/apputil.h"

// --help, -h and /? print the usage, --version the version, to standard output: true when
// one of them was given (the program then ends with exit code 0).
bool HandleInformationKeys(const apputil::CCommandLineInfoEx& info);

// Names, on stderr, every key of the command line that the program does not know: it is
// ignored, and a misspelt one should not go unnoticed.
void WarnUnknownKeys();
