/*
 * Builds the local engine's errors and converts between their kinds, carrying class, state, scope
 * and place beside the text, SQLSTATE and number.
 */
#include "libs/sqlstore/local/tsql/errors/ServerError.h"

namespace sqlstore::local::tsql::errors {

ServerError::ServerError(const std::string& text, std::string sqlState, long number, int severity, int state,
                         Scope scope)
    : engine::EngineError(text, std::move(sqlState), number), m_severity(severity), m_state(state), m_scope(scope) {}

void ServerError::setPlace(int line, std::string procedure) {
    m_line = line;
    m_procedure = std::move(procedure);
}

// The result is a plain ServerError, so a derived type such as RaisedError is lost. Place and
// partial result are copied one by one because the constructor does not take them.
ServerError ServerError::withText(const std::string& text) const {
    ServerError other(text, sqlState(), nativeError(), m_severity, m_state, m_scope);
    other.setPlace(m_line, m_procedure);
    if (partial()) other.setPartial(*partial());
    return other;
}

ServerError UserError(const std::string& text, long number, int severity, int state) {
    return ServerError(text, "42000", number, severity, state, Scope::Batch);
}

engine::ConnectError AsConnectError(const ServerError& error) {
    return engine::ConnectError(error.text(), error.sqlState(), error.nativeError());
}

ServerError AsServerError(const engine::EngineError& error) {
    // The return by value keeps class, state, scope and place but cuts a derived error down to
    // ServerError.
    if (const auto* server = dynamic_cast<const ServerError*>(&error)) return *server;
    ServerError wrapped(error.text(), error.sqlState(), error.nativeError(), 16, 1, Scope::Batch);
    if (error.partial()) wrapped.setPartial(*error.partial());
    return wrapped;
}

}  // namespace sqlstore::local::tsql::errors
