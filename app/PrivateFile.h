#pragma once

#include <string>

#include "platform/afx/CString.h"

// Writes text to path through a file of mode 0600 beside it, renamed over it once whole,
// so that no reader ever sees a part of it. False with the reason when it could not.
bool WritePrivateFile(const std::string& path, const CString& text, std::string& reason);

// Writes the whole text to standard output. False with the reason when it could not.
bool WriteToStandardOutput(const CString& text, std::string& reason);
