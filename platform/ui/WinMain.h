#pragma once

#include <memory>

#include "platform/ui/FrontEnd.h"

// The front end for this run: Qt when an interactive Qt platform opens its display,
// else (and always with the key Console) the console.
std::unique_ptr<dbu::ui::FrontEnd> AfxCreateFrontEnd();

// True when the process's command line has the key (/Key, -Key, --Key, with or without a value).
bool AfxHasCommandLineKey(const char* key);

// The framework's start-up: keeps the command line, picks the front end, runs the
// application object's InitInstance and ExitInstance, and returns the exit code.
int AfxWinMain(int argc, const char* const* argv);
