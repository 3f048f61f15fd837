/*
 * Builds the script by appending to the caller's string, which must outlive the sink: Begin adds
 * the header, Statement one batch per call, and the static Finish the footer.
 */
#include "run/ScriptSink.h"

namespace {

constexpr const char* kScriptHeader =
    "ALTER DATABASE [RuridUzi] SET SINGLE_USER WITH NO_WAIT\r\nGO\r\nSET DATEFORMAT dmy\r\n";
constexpr const char* kStatementEnd = "\r\nGO\r\n";
constexpr const char* kScriptFooter = "ALTER DATABASE [RuridUzi] SET MULTI_USER WITH NO_WAIT\r\nGO\r\n";

}  // namespace

ScriptSink::ScriptSink(Open open, ExpandMacros expand, CString& script)
    : StatementSink(std::move(open), std::move(expand)), m_script(script) {}

bool ScriptSink::Begin(RunResult& result) {
    // The base opens the connection first, so if that throws, no header is written.
    StatementSink::Begin(result);
    m_script += kScriptHeader;
    return true;
}

void ScriptSink::Statement(const CString& statement) {
    m_script += statement;
    m_script += kStatementEnd;
}

void ScriptSink::Finish(CString& script) {
    script += kScriptFooter;
}
