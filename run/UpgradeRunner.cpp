/*
 * Runs a list of SQL statements through a sink and reports how the run ended. Run lets the sink
 * begin, then takes each entry that is neither blank nor a marker through BeforeStatement, Prepare
 * and Statement, in that order. CountStatements applies the same filter, so for an unchanged list
 * its total equals the statements a complete run executes.
 */
#include "run/UpgradeRunner.h"

#include <string_view>

#include "platform/com/ComError.h"
#include "run/ErrorText.h"
#include "run/PasswordMask.h"

namespace {

// The entry without the white space at its ends, as a view into it: the walk copies only
// what it runs, once.
std::string_view Trimmed(const CString& entry) {
    constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
    const std::string_view text = entry.str();
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

}  // namespace

bool UpgradeRunner::IsPassedOver(std::string_view trimmed) {
    return trimmed.empty() || trimmed == "**NO_TRANSACTION**" || trimmed == "**WITH_TRANSACTION**";
}

int UpgradeRunner::CountStatements(const CStringArray& statements) {
    int count = 0;
    for (int i = 0; i < statements.GetSize(); ++i)
        if (!IsPassedOver(Trimmed(statements[i]))) ++count;
    return count;
}

RunResult UpgradeRunner::Run(const CStringArray& statements, StatementSink& sink, const Progress& progress,
                             const std::atomic<bool>& cancel) const {
    RunResult result;
    if (statements.GetSize() == 0) return result;
    // Set before Begin, so a sink that refuses leaves Error as the default ending.
    result.ending = RunResult::Ending::Error;
    try {
        if (!sink.Begin(result)) return result;
        result.started = true;
        // The list's size is read again at every step.
        for (int i = 0; i < statements.GetSize(); ++i) {
            // Checked between entries, so a statement already running finishes first; a cancel
            // after the last entry still ends as Completed.
            if (cancel) {
                result.ending = RunResult::Ending::Cancelled;
                return result;
            }
            const std::string_view trimmed = Trimmed(statements[i]);
            if (IsPassedOver(trimmed)) continue;
            CString statement(trimmed);
            sink.BeforeStatement(result);
            try {
                sink.Prepare(statement);
                sink.Statement(statement);
            } catch (const _com_error& e) {
                // Passwords of the data source never reach a message or a record.
                PasswordMask mask = PasswordMask::FromDataSource();
                result.failedSQL = mask.Apply(statement);
                result.errorMessage = mask.Apply(e.Description());
                result.ending = RunResult::Ending::StatementFailed;
                return result;
            }
            ++result.statementsRun;
            // The index counts skipped entries too: for a marker, A, a blank and B it reports 1
            // and 3 of 4.
            if (progress) progress(i, statements.GetSize());
        }
        result.ending = RunResult::Ending::Completed;
    } catch (...) {
        // Other exceptions, including those from Begin or progress, end here with statementsRun
        // kept as counted.
        result.ending = RunResult::Ending::Error;
        result.errorMessage = CurrentErrorText();
    }
    return result;
}
