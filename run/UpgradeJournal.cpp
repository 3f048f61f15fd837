/*
 * Keeps the upgrade log in step with a run, using one connection and the user, version and build
 * held in m_entry. MarkRunUnfinished returns the ID of an entry written ahead of the outcome; that
 * ID is passed back to RecordFailure, Stamp or MarkStampFailure to settle the same entry. An ID of
 * 0 means there is no entry, and the failure methods then add a new one.
 */
#include "run/UpgradeJournal.h"

#include "interfaces/sqlstore/sqlstore.h"
#include "platform/com/ComError.h"

namespace {

// Each ALTER is guarded by a column check, so the set can run again on a prepared database. SET
// DATEFORMAT lasts for the session only, so it must run on the connection that executes the
// upgrade: '01/02/2024' then reads as 1 February.
constexpr std::array<const char*, 3> kSetUpStatements = {
    "IF NOT EXISTS(SELECT * FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'UpgradeLog' AND COLUMN_NAME = "
    "'strSQLStatement') ALTER TABLE [UpgradeLog] ADD strSQLStatement TEXT",
    "IF NOT EXISTS(SELECT * FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'UpgradeLog' AND COLUMN_NAME = "
    "'strErrorMessage') ALTER TABLE [UpgradeLog] ADD strErrorMessage TEXT",
    "SET DATEFORMAT dmy",
};

constexpr const char* kPlanOutdatedBuild =
    "The database was changed after the upgrade plan was read: it is now at build %u, and the plan was made for "
    "build %u (another upgrader may have run in the meantime). Nothing was run and nothing was changed: start the "
    "Database Upgrader again.";
constexpr const char* kPlanOutdatedFailure =
    "The database was changed after the upgrade plan was read: UpgradeLog now records a failed or unfinished "
    "upgrade. Nothing was run and nothing was changed: start the Database Upgrader again.";

}  // namespace

const std::array<const char*, 3>& UpgradeJournal::SetUpStatements() {
    return kSetUpStatements;
}

void UpgradeJournal::PrepareLog() {
    for (const char* statement : kSetUpStatements) m_database.Execute(statement);
}

// An empty result means the plan still holds. The log is queried only when the builds match: with
// a plan for 2300 and a database at 2400, the build message is returned at once.
CString UpgradeJournal::CheckPlanStillHolds(unsigned planBuild) {
    CString message;
    const unsigned build = m_database.GetBuild();
    if (build != planBuild)
        message.Format(kPlanOutdatedBuild, build, planBuild);
    else if (m_database.HoldsFailedUpgrade())
        message = kPlanOutdatedFailure;
    return message;
}

long UpgradeJournal::MarkRunUnfinished() {
    return m_database.AddUnfinishedEntryToUpgradeLog(m_entry.user, m_entry.version, m_entry.build, kUnfinishedRunText);
}

CString UpgradeJournal::RecordFailure(long nEntryID, const CString& errorMessage, const CString& failedSQL) {
    try {
        if (nEntryID != 0 && m_database.SetUpgradeLogEntryTexts(nEntryID, errorMessage, failedSQL)) return {};
        // The entry is gone: the failure is recorded all the same.
        m_database.AddFailedEntryToUpgradeLog(m_entry.user, m_entry.version, m_entry.build, errorMessage, failedSQL);
        return {};
    } catch (const _com_error& e) {
        // The second try leaves out the SQL text, so the error message may still be stored if the
        // full write failed. If this fails too, the caller gets the first error's description, not
        // the second's.
        try {
            if (nEntryID != 0 && m_database.SetUpgradeLogEntryTexts(nEntryID, errorMessage, "")) return {};
        } catch (const _com_error&) {
        }
        return e.Description();
    }
}

void UpgradeJournal::Stamp(const CString& version, unsigned nBuild, bool bAddEntry, unsigned nEntryBuild,
                           long nEntryID) {
    // Only the user comes from m_entry; a database error passes through to the caller.
    m_database.StampUpgrade(version, nBuild, bAddEntry, m_entry.user, nEntryBuild, nEntryID);
}

// Because this is noexcept, an exception that escaped would terminate the program, so everything
// is caught.
void UpgradeJournal::MarkStampFailure(long nEntryID, const CString& errorMessage) noexcept {
    try {
        if (nEntryID != 0 && m_database.SetUpgradeLogEntryTexts(nEntryID, errorMessage, "")) return;
        m_database.AddFailedEntryToUpgradeLog(m_entry.user, m_entry.version, m_entry.build, errorMessage, "");
    } catch (...) {
        // The run's unfinished entry, where it is still there, keeps the database marked.
    }
}
