#pragma once

#include "platform/afx/CString.h"

using HMODULE = void*;

class BuildNumber {
public:
    // The product's build number, fixed when the program is built.
    static int GetBuildNumber();
};

// The product's data-file directory (a setting, with the product's data folder as default).
CString GetDataFileDir(HMODULE module);
