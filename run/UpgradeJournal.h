#pragma once

#include <array>

#include "platform/afx/CString.h"

namespace DB {
class Database;
}

// Everything an upgrade records in UpgradeLog, on one connection: the columns of a failure
// record, the failed-run check, the entry that marks a run unfinished, the failure record
// and the stamp that ends a run.
class UpgradeJournal {
public:
    // What the run's entries carry.
    struct Entry {
        CString user;
        CString version;
        unsigned build = 0;
    };

    // Its text until the run is stamped or its failure recorded.
    static constexpr const char* kUnfinishedRunText =
        "The upgrade did not finish: it was stopped before its last statement.";

    UpgradeJournal(DB::Database& database, Entry entry) : m_database(database), m_entry(std::move(entry)) {}

    // What a run executes before its list: the failure record's two columns, the date format.
    static const std::array<const char*, 3>& SetUpStatements();
    void PrepareLog();

    // Empty while the database is where the plan found it: at planBuild, with no failed or
    // unfinished run recorded. Else what changed.
    CString CheckPlanStillHolds(unsigned planBuild);

    // Before the first statement changes anything; the new entry's nUpgradeLogID.
    long MarkRunUnfinished();

    // A statement's failure, into the run's entry (a new one when it is gone). A full disk
    // may still hold the cause without its long statement. Empty when recorded; else the
    // error that kept it out, the entry then still marking the run.
    CString RecordFailure(long nEntryID, const CString& errorMessage, const CString& failedSQL);

    // The end of a complete run, in one transaction (DB::Database::StampUpgrade).
    void Stamp(const CString& version, unsigned nBuild, bool bAddEntry, unsigned nEntryBuild, long nEntryID);
    // A stamp that failed: its error into the run's entry, or into a new one, so that the
    // database stays marked.
    void MarkStampFailure(long nEntryID, const CString& errorMessage) noexcept;

private:
    DB::Database& m_database;
    Entry m_entry;
};
