#include <cstdint>

#include "interfaces/apputil/apputil.h"
#include "plan/CUpgradePlanBase.h"
#include "plan/LoadSqlScript.h"
#include "plan/SplitScriptBatches.h"
#include "platform/afx/CRuntime.h"

namespace {

constexpr UINT kNoBuild = UINT32_MAX;

enum class Include { Always, NotForHosting, NotForHostingNorNoGrant };

struct EmbeddedScript {
    UINT id;
    Include include;
};

// The scripts every upgrade refreshes, in run order. A hosted installation gets no
// logins, users, grants or security call; NoGrant leaves the security call out.
constexpr EmbeddedScript kEmbeddedScripts[] = {
    {133, Include::Always}, {134, Include::Always},        {132, Include::Always},
    {139, Include::Always}, {135, Include::Always},        {137, Include::Always},
    {138, Include::Always}, {141, Include::Always},        {153, Include::NotForHosting},
    {143, Include::Always}, {154, Include::NotForHosting}, {144, Include::Always},
    {145, Include::Always}, {146, Include::Always},        {142, Include::NotForHosting},
    {155, Include::Always}, {156, Include::NotForHosting}, {136, Include::NotForHostingNorNoGrant},
};

[[noreturn]] void Fail(const char* message) {
    throw new apputil::Exception(message);
}

CString NameOf(const apputil::XMLNode& node) {
    CString name;
    node.GetName(name);
    return name;
}

CString AttributeOf(const apputil::XMLNode& node, const char* attribute) {
    CString value;
    node.GetAttribute(attribute, value);
    return value;
}

}  // namespace

void CUpgradePlanBase::ReadUpgradeManifest(CStringArray& statements, UINT dbBuild, UINT& earliestBuild,
                                           CString& earliestVersion) {
    m_nLastSelectedBuild = dbBuild;
    m_nHighestSelectedBuild = 0;
    earliestBuild = kNoBuild;

    apputil::XMLDocument document;
    if (!document.OpenFile(m_strUpgradePath)) {
        CString message;
        message.Format("Unable to open file '%s'\n%s", m_strUpgradePath, document.GetLastError());
        Fail(message);
    }

    const int entriesBefore = statements.GetSize();
    apputil::XMLNodeCollection versions(document);
    apputil::XMLNode version;
    for (int v = 0; v < versions.GetCount(); ++v) {
        versions.GetNext(version);
        if (NameOf(version) != "DatabaseVersion") Fail("Expected 'DatabaseVersion' node.");

        apputil::XMLNodeCollection builds(version);
        apputil::XMLNode build;
        for (int b = 0; b < builds.GetCount(); ++b) {
            builds.GetNext(build);
            if (NameOf(build) != "DatabaseBuild") Fail("Expected 'DatabaseBuild' node.");
            const UINT number = static_cast<UINT>(Atol32(AttributeOf(build, "Build")));

            // On equal builds the first one met stays.
            if (number < earliestBuild) {
                earliestBuild = number;
                earliestVersion = AttributeOf(version, "Version");
            }
            // Builds at or below the database's are passed over unexamined.
            if (number <= dbBuild) continue;

            m_nLastSelectedBuild = number;
            if (number > m_nHighestSelectedBuild) m_nHighestSelectedBuild = number;
            apputil::XMLNodeCollection steps(build);
            apputil::XMLNode step;
            for (int s = 0; s < steps.GetCount(); ++s) {
                steps.GetNext(step);
                if (NameOf(step) != "SQL") Fail("Expected 'SQL' node.");
                // One element is one batch: its text is never split.
                CString sql;
                step.GetText(sql);
                ExpandPlaceholders(sql);
                statements.Add(sql);
            }
        }
    }

    if (statements.GetSize() == entriesBefore) return;

    CArray<CString, const char*> batches;
    for (const EmbeddedScript& script : kEmbeddedScripts) {
        if (script.include != Include::Always && m_bScriptForHosting) continue;
        if (script.include == Include::NotForHostingNorNoGrant && m_bNoGrant) continue;
        CString text = LoadSqlScript(script.id);
        ExpandPlaceholders(text);
        SplitScriptBatches(text, batches);
        for (const CString& batch : batches) statements.Add(batch);
    }
}
