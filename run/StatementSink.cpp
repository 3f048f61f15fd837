/*
 * Opens the connection in Begin, which must run before Prepare, because Prepare dereferences it.
 */
#include "run/StatementSink.h"

#include "interfaces/sqlstore/sqlstore.h"

StatementSink::StatementSink(Open open, ExpandMacros expand) : m_open(std::move(open)), m_expand(std::move(expand)) {}

StatementSink::~StatementSink() = default;

bool StatementSink::Begin(RunResult&) {
    m_pDatabase = m_open();
    return true;
}

void StatementSink::Prepare(CString& statement) {
    m_expand(statement, *m_pDatabase);
    // Done after expansion, so a backslash-n brought in by a macro is converted too.
    statement.Replace("\\n", "\r\n");
}
