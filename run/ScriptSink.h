#pragma once

#include "run/StatementSink.h"

// Generate-only mode: the statements are written into one script between a single-user and
// a multi-user line; the connection serves only the macros' own queries.
class ScriptSink : public StatementSink {
public:
    ScriptSink(Open open, ExpandMacros expand, CString& script);

    bool Begin(RunResult& result) override;
    void Statement(const CString& statement) override;
    // The script's last line, written whatever the walk did.
    static void Finish(CString& script);

private:
    CString& m_script;
};
