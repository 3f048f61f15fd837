/*
 * Keeps the error state that T-SQL code can see: where an error arose, which error a CATCH body is
 * handling and what THROW raises. TryCatch turns a caught engine error into an entry on the
 * m_caught stack, whose top serves ErrorFunction and a THROW without arguments. The severity and
 * state of errors numbered 50000 and up travel beside the exception, in m_raisedSeverity and
 * m_raisedState, so they must be set before the throw.
 */
#include "libs/sqlstore/local/tsql/exec/Executor.h"

#include <sqlite3.h>

#include "libs/sqlstore/local/server/DiskFull.h"
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"

namespace sqlstore::local::tsql {

void Executor::NoteLostTransaction(const engine::EngineError& error) {
    switch (error.nativeError()) {
        case server::kDiskFullNumber:
        case 701:   // out of memory
        case 1222:  // lock timeout
            break;
        default:
            return;
    }
    // SQLite may roll back by itself on such errors. Autocommit being on again means no
    // transaction is open, so a tranCount of 2 falls straight to 0.
    if (m_session.tranCount > 0 && sqlite3_get_autocommit(m_session.Db()) != 0) m_session.tranCount = 0;
}

void Executor::NoteErrorPlace(const Stmt& stmt) {
    // The first place noted stays until TryCatch clears it, so a later call for an enclosing
    // statement can't overwrite it.
    if (m_errorPlace || m_frames.empty()) return;
    ErrorPlace place;
    const std::string_view text = Top().text;
    place.line = 1;
    for (std::size_t i = 0; i < stmt.offset && i < text.size(); ++i)
        if (text[i] == '\n') ++place.line;
    place.procedure = Top().procedure;
    m_errorPlace = std::move(place);
}

Executor::Flow Executor::TryCatch(const TryCatchStmt& stmt) {
    ++m_tryDepth;
    try {
        const Flow flow = RunList(stmt.tryBody);
        --m_tryDepth;
        return flow;
    } catch (const engine::EngineError& raw) {
        --m_tryDepth;
        const errors::ServerError error = Trimmed(raw);
        CaughtError caught{error, error.severity(), error.state(), m_errorPlace.value_or(ErrorPlace{})};
        if (error.nativeError() >= 50000) {
            caught.severity = m_raisedSeverity;
            caught.state = m_raisedState;
        }
        // Cleared before the CATCH body runs, so that an error raised there can note its own
        // place.
        m_errorPlace.reset();
        m_caught.push_back(std::move(caught));
        try {
            const Flow flow = RunList(stmt.catchBody);
            m_caught.pop_back();
            return flow;
        } catch (...) {
            // The entry must go on this path too, or an outer CATCH would leave a stale error
            // below its own.
            m_caught.pop_back();
            throw;
        }
    }
}

void Executor::Throw(const ThrowStmt& stmt) {
    // Rethrows the innermost caught error, restoring its severity and state first because an
    // enclosing TryCatch reads them from the members.
    if (stmt.args.empty()) {
        if (m_caught.empty()) throw errors::ThrowOutsideCatch();
        const CaughtError& caught = m_caught.back();
        m_raisedSeverity = caught.severity;
        m_raisedState = caught.state;
        throw caught.error;
    }
    const DataType integer{"int", {}, {}};
    const std::int64_t number = ConvertValue(Evaluate(*stmt.args[0]), integer, false).integer;
    const std::string message = Evaluate(*stmt.args[1]).ToText().value_or("");
    const std::int64_t state = ConvertValue(Evaluate(*stmt.args[2]), integer, false).integer;
    if (number < 50000) throw errors::ThrowNumberOutOfRange(std::to_string(number));
    m_raisedSeverity = 16;
    m_raisedState = static_cast<long>(state);
    // THROW ends the batch unless a CATCH takes it
    throw errors::UserError(message, static_cast<long>(number), 16, static_cast<int>(state));
}

std::optional<SqlValue> Executor::ErrorFunction(const std::string& name) {
    static constexpr const char* kNames[] = {"ERROR_NUMBER", "ERROR_MESSAGE", "ERROR_SEVERITY",
                                             "ERROR_STATE",  "ERROR_LINE",    "ERROR_PROCEDURE"};
    bool known = false;
    for (const char* candidate : kNames) known = known || name == candidate;
    // No value means the name is not an error function, while a SQL NULL means it is one but no
    // CATCH is active.
    if (!known) return std::nullopt;
    if (m_caught.empty()) return SqlValue::Null();
    const CaughtError& caught = m_caught.back();
    if (name == "ERROR_NUMBER") return SqlValue::Int(caught.error.nativeError());
    if (name == "ERROR_MESSAGE") return SqlValue::Text(caught.error.what());
    if (name == "ERROR_SEVERITY") return SqlValue::Int(caught.severity);
    if (name == "ERROR_STATE") return SqlValue::Int(caught.state);
    if (name == "ERROR_LINE") return SqlValue::Int(caught.place.line);
    return caught.place.procedure.empty() ? SqlValue::Null() : SqlValue::Text(caught.place.procedure);
}

}  // namespace sqlstore::local::tsql
