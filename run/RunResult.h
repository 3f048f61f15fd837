#pragma once

#include "platform/afx/CString.h"

// How one walk of the statement list ended, as a value: what the application stamps,
// records and reports is read from it.
struct RunResult {
    enum class Ending {
        NotRun,           // the list was empty
        Completed,        // every statement ran, or was written into the script
        Cancelled,        // by Cancel or a signal, before the end of the list
        StatementFailed,  // failedSQL and errorMessage say which and why, passwords masked
        Error,            // the connection, exclusive use, the set-up or another error: errorMessage
        PlanOutdated,     // the database changed after the plan was read; nothing ran: errorMessage
    };
    Ending ending = Ending::NotRun;
    bool started = false;  // the set-up was done (run mode) or the header written
    int statementsRun = 0;
    CString failedSQL;
    CString errorMessage;
    long unfinishedEntryID = 0;  // the UpgradeLog entry that marks the run unfinished; 0: none yet
};
