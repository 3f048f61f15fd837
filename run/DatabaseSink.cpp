#include "run/DatabaseSink.h"

#include "interfaces/sqlstore/sqlstore.h"

DatabaseSink::DatabaseSink(Open open, ExpandMacros expand, UpgradeJournal::Entry entry,
                           std::optional<unsigned> planBuild, std::function<void()> onStarted)
    : StatementSink(std::move(open), std::move(expand)),
      m_entry(std::move(entry)),
      m_planBuild(planBuild),
      m_onStarted(std::move(onStarted)) {}

DatabaseSink::~DatabaseSink() = default;

bool DatabaseSink::Begin(RunResult& result) {
    StatementSink::Begin(result);
    m_pJournal = std::make_unique<UpgradeJournal>(Connection(), m_entry);
    Connection().SetExclusive(true, false);
    // Read again on the connection that holds the database alone, before anything changes:
    // another upgrader may have run between the plan and the Upgrade button.
    if (m_planBuild) {
        result.errorMessage = m_pJournal->CheckPlanStillHolds(*m_planBuild);
        if (!result.errorMessage.IsEmpty()) {
            result.ending = RunResult::Ending::PlanOutdated;
            return false;
        }
    }
    m_pJournal->PrepareLog();
    if (m_onStarted) m_onStarted();
    return true;
}

// Before the first statement changes anything: a run that ends in any way but its stamp
// leaves the database marked as failed.
void DatabaseSink::BeforeStatement(RunResult& result) {
    if (result.unfinishedEntryID == 0) result.unfinishedEntryID = m_pJournal->MarkRunUnfinished();
}

void DatabaseSink::Statement(const CString& statement) {
    Connection().Execute(statement);
}
