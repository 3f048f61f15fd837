#pragma once

#include "platform/afx/CString.h"
#include "run/CUpgradeOutcome.h"
#include "run/UpgradeJournal.h"

class CWnd;

// What the script runner and the upgrade dialog need of the application object: the flags
// they read and write, and the About box of the dialog's system menu. The application class
// derives from it; the one object of it registers itself while it lives.
class CUpgradeRunBase {
public:
    CUpgradeRunBase(const CUpgradeRunBase&) = delete;
    CUpgradeRunBase& operator=(const CUpgradeRunBase&) = delete;

    // The registered application object; null when there is none.
    static CUpgradeRunBase* GetRunApp();

    // Shows the About box modally over the dialog.
    virtual void ShowAboutBox(CWnd* pParent) = 0;

    // What the run's UpgradeLog entries carry: the user, the version written into the
    // database and the target build.
    virtual CString GetLogUserName() const = 0;
    virtual CString GetLogVersion() const = 0;
    virtual unsigned GetLogBuild() const = 0;
    // The three of them, as the journal writes them.
    UpgradeJournal::Entry LogEntry() const { return {GetLogUserName(), GetLogVersion(), GetLogBuild()}; }

    // True until a run clears it; true again only when a walk reaches the end of its list.
    CUpgradeOutcome m_bUpgradeSucceeded{true};
    // The upgrade starts as the dialog opens.
    bool m_bAutorun = false;

protected:
    CUpgradeRunBase();
    virtual ~CUpgradeRunBase();
};
