#pragma once

#include "platform/afx/Types.h"

// The framework's command-line receiver: ParseCommandLine hands it each argument.
// bFlag is TRUE for an argument that starts with '/' or '-', given without that mark.
class CCommandLineInfo {
public:
    virtual ~CCommandLineInfo() = default;
    virtual void ParseParam(const char* param, BOOL bFlag, BOOL bLast);
};
