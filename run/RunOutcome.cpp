/*
 * Turns a run's outcome into fixed text, and builds the final line from that text plus an optional
 * detail.
 */
#include "run/RunOutcome.h"

const char* RunOutcomeName(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::Upgraded:
            return "upgraded";
        case RunOutcome::NothingToDo:
            return "nothing-to-do";
        case RunOutcome::TooOld:
            return "too-old";
        case RunOutcome::RefusedPreviousFailure:
            return "refused-previous-failure";
        case RunOutcome::Stopped:
            return "stopped";
        case RunOutcome::Failed:
            return "failed";
        case RunOutcome::NoLogin:
            return "no-login";
        case RunOutcome::Error:
            return "error";
        case RunOutcome::ScriptGenerated:
            return "script-generated";
        case RunOutcome::SecurityCreated:
            return "security-created";
    }
    // Reached only by a value that matches no enumerator, such as a cast integer. With no default
    // case, compilers can warn when a new enumerator is left out.
    return "error";
}

std::string RunOutcomeLine(RunOutcome outcome, const std::string& detail) {
    std::string line = "Outcome: ";
    line += RunOutcomeName(outcome);
    // An empty detail adds no parentheses, so Stopped gives "Outcome: stopped".
    if (!detail.empty()) line += " (" + detail + ")";
    return line;
}
