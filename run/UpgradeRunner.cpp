#include "run/UpgradeRunner.h"

#include "platform/com/ComError.h"
#include "run/ErrorText.h"
#include "run/PasswordMask.h"

bool UpgradeRunner::IsPassedOver(const CString& trimmed) {
    return trimmed.IsEmpty() || trimmed == "**NO_TRANSACTION**" || trimmed == "**WITH_TRANSACTION**";
}

int UpgradeRunner::CountStatements(const CStringArray& statements) {
    int count = 0;
    for (int i = 0; i < statements.GetSize(); ++i) {
        CString entry = statements.GetAt(i);
        entry.Trim();
        if (!IsPassedOver(entry)) ++count;
    }
    return count;
}

RunResult UpgradeRunner::Run(const CStringArray& statements, StatementSink& sink, const Progress& progress,
                             const std::atomic<bool>& cancel) const {
    RunResult result;
    if (statements.GetSize() == 0) return result;
    result.ending = RunResult::Ending::Error;
    try {
        if (!sink.Begin(result)) return result;
        result.started = true;
        // The list's size is read again at every step.
        for (int i = 0; i < statements.GetSize(); ++i) {
            if (cancel) {
                result.ending = RunResult::Ending::Cancelled;
                return result;
            }
            CString statement = statements.GetAt(i);
            statement.Trim();
            if (IsPassedOver(statement)) continue;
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
            if (progress) progress(i, statements.GetSize());
        }
        result.ending = RunResult::Ending::Completed;
    } catch (...) {
        result.ending = RunResult::Ending::Error;
        result.errorMessage = CurrentErrorText();
    }
    return result;
}
