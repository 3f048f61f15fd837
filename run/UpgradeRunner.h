#pragma once

#include <atomic>
#include <functional>
#include <string_view>

#include "platform/afx/CStringArray.h"
#include "run/RunResult.h"
#include "run/StatementSink.h"

// The walk of the statement list, free of any window: each entry trimmed, blanks and
// markers passed over, each statement prepared and handed to the sink, the first failure
// ending the walk. Every error is caught here and ends up in the result.
class UpgradeRunner {
public:
    // After each statement: its index in the list and the list's size.
    using Progress = std::function<void(int index, int count)>;

    RunResult Run(const CStringArray& statements, StatementSink& sink, const Progress& progress,
                  const std::atomic<bool>& cancel) const;

    // A blank entry or a marker: nothing to run.
    static bool IsPassedOver(std::string_view trimmed);
    // The statements of the list, blanks and markers aside.
    static int CountStatements(const CStringArray& statements);
};
