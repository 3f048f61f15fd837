#pragma once

#include "platform/afx/CString.h"

// True when a connection made with the text succeeds and its login is a member of the
// sysadmin server role. A refused or impossible connection is false; other errors pass.
bool IsSysAdmin(CString strConnection);

// The same test; when the connection was refused, refusal holds the server's reason.
bool IsSysAdmin(CString strConnection, CString& refusal);

// True when a refusal says that another connection holds the database in single-user use
// (SQL Server's error 924): no login can pass the test until it ends.
bool IsHeldByAnotherUser(const CString& refusal);
