#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "run/StatementSink.h"
#include "run/UpgradeJournal.h"

// Run mode: the statements are executed on a connection that holds the database alone.
class DatabaseSink : public StatementSink {
public:
    // planBuild: the database's build when the plan was read, checked again before anything
    // changes (none: no check). onStarted: once the set-up is done.
    DatabaseSink(Open open, ExpandMacros expand, UpgradeJournal::Entry entry, std::optional<unsigned> planBuild,
                 std::function<void()> onStarted);
    ~DatabaseSink() override;

    bool Begin(RunResult& result) override;
    void BeforeStatement(RunResult& result) override;
    void Statement(const CString& statement) override;

private:
    UpgradeJournal::Entry m_entry;
    std::optional<unsigned> m_planBuild;
    std::function<void()> m_onStarted;
    std::unique_ptr<UpgradeJournal> m_pJournal;
};
