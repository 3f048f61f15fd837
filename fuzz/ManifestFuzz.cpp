// The upgrade manifest read from a file: arbitrary bytes as DatabaseUpgrades.xml, read for a
// database at build 0 and at a build in the middle. No embedded script is linked in, so each
// stands as an empty text.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "plan/CUpgradePlanBase.h"

namespace {

// Writes each input to the scratch folder and has the plan code read it once per database build,
// with a new object each time. A reading that ends in one of the program's errors is checked only
// for quoted passwords. One that succeeds is checked for the statement list it was handed and for
// how the selected build relates to the database's and to the earliest.
class PlanApp : public CUpgradePlanBase {};

// The two passwords are repeated in the message check below; one changed only here would no longer
// be looked for.
constexpr const char* kConfiguration =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<DataSources default=\"Quillex\">\n"
    "  <DataSource name=\"Quillex\" engine=\"local\">\n"
    "    <Server folder=\"LocalServer\"/>\n"
    "    <Database>Quillex</Database>\n"
    "    <AdminUser name=\"QuillexAdmin\" password=\"Adm1nSecret\"/>\n"
    "    <StandardUser name=\"QuillexUser\" password=\"Std!Pw\"/>\n"
    "  </DataSource>\n"
    "</DataSources>\n";

constexpr UINT kDatabaseBuilds[] = {0, 2300};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Done once before the first input, because the configuration has to be in place before the
    // process first asks for it.
    fuzzsupport::InstallDataSourceConfiguration(kConfiguration);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzzsupport::AsText(data, size);
    fuzzsupport::CurrentInput() = input;
    const std::filesystem::path manifest = fuzzsupport::ScratchFolder() / "DatabaseUpgrades.xml";
    // Replaces the file whole, so a short input keeps no tail of a longer one before it.
    fuzzsupport::WriteFile(manifest, input);

    for (const UINT dbBuild : kDatabaseBuilds) {
        // Made anew for each build: the highest selected build left by the round for 0 would
        // otherwise be judged against 2300.
        PlanApp app;
        app.m_strUpgradePath = CString(manifest.string());
        app.m_strDatabaseName = "Quillex";
        CStringArray statements;
        // An entry from before the call, which shows whether the reader appends or overwrites.
        statements.Add("already listed");
        UINT earliest = 0;
        CString earliestVersion;
        bool failed = false;
        fuzzsupport::ExpectOnlyProgramErrors(
            [&] { app.ReadUpgradeManifest(statements, dbBuild, earliest, earliestVersion); },
            [&](const std::string& message) {
                failed = true;
                // A message may quote the file, never a configured password the file does not hold.
                for (const char* password : {"Adm1nSecret", "Std!Pw"})
                    fuzzsupport::Require(
                        message.find(password) == std::string::npos || input.find(password) != std::string_view::npos,
                        "a message quotes a password: " + message);
            });
        // After an error the list and the builds may be half done, so nothing is asked of them.
        if (failed) continue;
        fuzzsupport::Require(statements.GetSize() >= 1 && statements[0] == "already listed",
                             "the statements listed before were changed");
        const bool added = statements.GetSize() > 1;
        fuzzsupport::Require(!added || app.m_nHighestSelectedBuild > dbBuild,
                             "statements added without a selected build");
        // Zero counts as no build selected, and then the earliest is not compared. For a database
        // at 2300, a selected build has to be 2301 or more.
        if (app.m_nHighestSelectedBuild != 0)
            fuzzsupport::Require(app.m_nHighestSelectedBuild > dbBuild && earliest <= app.m_nHighestSelectedBuild,
                                 "a selected build at or below the database's, or below the earliest");
    }
    return 0;
}
