#pragma once

#include <string>

// How a run of the program ended: one set for the console's last line and every other
// report of the program.
enum class RunOutcome {
    Upgraded,                // the build rose: from build N to M
    NothingToDo,             // complete, and the build did not rise
    TooOld,                  // older than the manifest's earliest build
    RefusedPreviousFailure,  // UpgradeLog holds a failed or unfinished run
    Stopped,                 // part-way (or before it began), by Cancel or a signal
    Failed,                  // at a statement, or at the stamp
    NoLogin,                 // no administrator login was obtained
    Error,                   // configuration, manifest, server, a database held by another upgrader
    ScriptGenerated,
    SecurityCreated,
};

// The outcome's name as installers' logs show it ("upgraded", "nothing-to-do", ...).
const char* RunOutcomeName(RunOutcome outcome);

// The console's last line: "Outcome: upgraded (from build 2300 to 2400)".
std::string RunOutcomeLine(RunOutcome outcome, const std::string& detail);
