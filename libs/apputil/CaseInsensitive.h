#pragma once

#include "platform/afx/NoCase.h"

namespace apputil {

// Keys and names ignore case as the platform's texts do.
using dbu::EqualsNoCase;
using CaseInsensitiveLess = dbu::NoCaseLess;

}  // namespace apputil
