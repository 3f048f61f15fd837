#pragma once

#include "platform/afx/CString.h"
#include "platform/afx/CStringArray.h"
#include "platform/afx/Types.h"

// What the upgrade plan needs of the application object: the settings it reads and
// writes, and its two operations. The application class derives from it.
class CUpgradePlanBase {
public:
    CUpgradePlanBase(const CUpgradePlanBase&) = delete;
    CUpgradePlanBase& operator=(const CUpgradePlanBase&) = delete;

    // Appends the SQL of every build above dbBuild, then the embedded scripts' batches.
    // Sets the earliest build (all bits set when the manifest has none) and its version.
    // Raises apputil::Exception* when the manifest cannot be read or is malformed.
    void ReadUpgradeManifest(CStringArray& statements, UINT dbBuild, UINT& earliestBuild, CString& earliestVersion);

    // Replaces the placeholders in text in place. Raises apputil::Exception* when a
    // configured value it is about to insert holds a character SQL text cannot carry.
    void ExpandPlaceholders(CString& text);

    bool m_bNoGrant = false;
    bool m_bGenerateScript = false;
    CString m_strUpgradePath;
    UINT m_nLastSelectedBuild = 0;
    // The highest build of the selected steps; 0 when none was selected.
    UINT m_nHighestSelectedBuild = 0;
    CString m_strDatabaseName;
    BOOL m_bScriptForHosting = 0;

protected:
    CUpgradePlanBase() = default;
    virtual ~CUpgradePlanBase() = default;
};
