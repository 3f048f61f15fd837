#pragma once

#include <functional>
#include <memory>

#include "platform/afx/CString.h"
#include "run/RunResult.h"

namespace DB {
class Database;
}

// Where the runner's statements go: executed on the database, or appended to the script.
// Both hold a connection, on which the inline macros run their own queries. Failures are
// raised: a _com_error from Prepare or Statement is that statement's failure.
class StatementSink {
public:
    using Open = std::function<std::unique_ptr<DB::Database>()>;
    // The inline macros of one statement, on the sink's connection (changed in place).
    using ExpandMacros = std::function<void(CString& statement, DB::Database& connection)>;

    StatementSink(Open open, ExpandMacros expand);
    virtual ~StatementSink();
    StatementSink(const StatementSink&) = delete;
    StatementSink& operator=(const StatementSink&) = delete;

    // Before the first entry: opens the connection. False when nothing may run; result
    // then says why.
    virtual bool Begin(RunResult& result);
    // Before each statement, outside the statement's own failure.
    virtual void BeforeStatement(RunResult& result) { (void)result; }
    // The statement as it is sent: its macros expanded, each "\n" a line end.
    void Prepare(CString& statement);
    // Runs or writes the prepared statement.
    virtual void Statement(const CString& statement) = 0;

protected:
    DB::Database& Connection() { return *m_pDatabase; }

private:
    Open m_open;
    ExpandMacros m_expand;
    std::unique_ptr<DB::Database> m_pDatabase;
};
