#pragma once

#include "interfaces/apputil/apputil.h"
#include "platform/afx/CStringArray.h"
#include "platform/afx/Types.h"

// What the connection layer gives the application object: the administrator login and the
// two checks made before any change. The application class derives from it.
class CConnectBase {
public:
    CConnectBase(const CConnectBase&) = delete;
    CConnectBase& operator=(const CConnectBase&) = delete;

    // The configured administrator, else the operating-system account, else the login
    // dialog. TRUE: details hold a login that has just passed the sysadmin test. FALSE: the
    // dialog was cancelled. Either way details hold the last candidate built.
    BOOL GetAdminConnectionDetails(apputil::CConnectionDetails& details);

    // After a FALSE of GetAdminConnectionDetails: the login dialog was answered Cancel by
    // the unattended front end, not by a person.
    bool m_bLoginAnsweredByNobody = false;

    // TRUE, after telling the user, when UpgradeLog records a failed run.
    BOOL PreviousUpgradeFailed(apputil::CConnectionDetails details);

    // Appends the statement that records the server's major version, for versions 10 to 16.
    void CheckEngineVersion(CStringArray& statements, apputil::CConnectionDetails& details);

protected:
    CConnectBase() = default;
    virtual ~CConnectBase() = default;
};
