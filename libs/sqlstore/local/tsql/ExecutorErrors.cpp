#include "libs/sqlstore/local/tsql/Executor.h"

#include <sqlite3.h>

#include "libs/sqlstore/local/server/DiskFull.h"
#include "libs/sqlstore/local/tsql/ServerErrors.h"

namespace sqlstore::local::tsql {

namespace {

// The severity the server gives the errors this engine raises itself.
long SeverityOf(long number)
{
    switch (number) {
    case 2627: case 2601: case 229: case 230: case 262: case 297: case 300:
        return 14;
    default:
        return 16;
    }
}

}  // namespace

void Executor::NoteLostTransaction(const engine::EngineError& error)
{
    switch (error.nativeError()) {
    case server::kDiskFullNumber:
    case 701:    // out of memory
    case 1222:   // lock timeout
        break;
    default:
        return;
    }
    if (m_session.tranCount > 0 && sqlite3_get_autocommit(m_session.Db()) != 0)
        m_session.tranCount = 0;
}

void Executor::NoteErrorPlace(const Stmt& stmt)
{
    if (m_errorPlace || m_frames.empty())
        return;
    ErrorPlace place;
    const std::string_view text = Top().text;
    place.line = 1;
    for (std::size_t i = 0; i < stmt.offset && i < text.size(); ++i)
        if (text[i] == '\n')
            ++place.line;
    place.procedure = Top().procedure;
    m_errorPlace = std::move(place);
}

Executor::Flow Executor::TryCatch(const TryCatchStmt& stmt)
{
    ++m_tryDepth;
    try {
        const Flow flow = RunList(stmt.tryBody);
        --m_tryDepth;
        return flow;
    } catch (const engine::EngineError& raw) {
        --m_tryDepth;
        const engine::EngineError error = Numbered(raw);
        CaughtError caught{error, SeverityOf(error.nativeError()), 1, m_errorPlace.value_or(ErrorPlace{})};
        if (error.nativeError() >= 50000) {
            caught.severity = m_raisedSeverity;
            caught.state = m_raisedState;
        }
        m_errorPlace.reset();
        m_caught.push_back(std::move(caught));
        try {
            const Flow flow = RunList(stmt.catchBody);
            m_caught.pop_back();
            return flow;
        } catch (...) {
            m_caught.pop_back();
            throw;
        }
    }
}

void Executor::Throw(const ThrowStmt& stmt)
{
    if (stmt.args.empty()) {
        if (m_caught.empty())
            throw engine::EngineError("THROW without parameters should be used inside a CATCH block.", "42000", 10704);
        const CaughtError& caught = m_caught.back();
        m_raisedSeverity = caught.severity;
        m_raisedState = caught.state;
        throw engine::EngineError(caught.error.what(), caught.error.sqlState(), caught.error.nativeError());
    }
    const DataType integer{"int", {}, {}};
    const std::int64_t number = ConvertValue(Evaluate(*stmt.args[0]), integer, false).integer;
    const std::string message = Evaluate(*stmt.args[1]).ToText().value_or("");
    const std::int64_t state = ConvertValue(Evaluate(*stmt.args[2]), integer, false).integer;
    if (number < 50000)
        throw engine::EngineError("Error number " + std::to_string(number) +
                                      " in the THROW statement is outside the valid range. Specify an error number in "
                                      "the valid range of 50000 to 2147483647.",
                                  "42000", 35100);
    m_raisedSeverity = 16;
    m_raisedState = static_cast<long>(state);
    // THROW ends the batch unless a CATCH takes it
    throw engine::EngineError(message, "42000", static_cast<long>(number));
}

std::optional<SqlValue> Executor::ErrorFunction(const std::string& name)
{
    static constexpr const char* kNames[] = {"ERROR_NUMBER", "ERROR_MESSAGE",  "ERROR_SEVERITY",
                                             "ERROR_STATE",  "ERROR_LINE",     "ERROR_PROCEDURE"};
    bool known = false;
    for (const char* candidate : kNames)
        known = known || name == candidate;
    if (!known)
        return std::nullopt;
    if (m_caught.empty())
        return SqlValue::Null();
    const CaughtError& caught = m_caught.back();
    if (name == "ERROR_NUMBER")
        return SqlValue::Int(caught.error.nativeError());
    if (name == "ERROR_MESSAGE")
        return SqlValue::Text(caught.error.what());
    if (name == "ERROR_SEVERITY")
        return SqlValue::Int(caught.severity);
    if (name == "ERROR_STATE")
        return SqlValue::Int(caught.state);
    if (name == "ERROR_LINE")
        return SqlValue::Int(caught.place.line);
    return caught.place.procedure.empty() ? SqlValue::Null() : SqlValue::Text(caught.place.procedure);
}

}  // namespace sqlstore::local::tsql
