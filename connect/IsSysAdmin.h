#pragma once

#include "platform/afx/CString.h"

// True when a connection made with the text succeeds and its login is a member of the
// sysadmin server role. A refused or impossible connection is false; other errors pass.
bool IsSysAdmin(CString strConnection);
