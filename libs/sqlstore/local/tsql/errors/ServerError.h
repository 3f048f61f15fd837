#pragma once

#include <string>

#include "libs/sqlstore/engine/Engine.h"

namespace sqlstore::local::tsql::errors {

// What an error ends: its statement (the batch goes on) or the whole batch.
enum class Scope { Statement, Batch };

// An error of the local engine as the server raises it: callers that know engine::EngineError
// see its text, SQLSTATE and number; the engine reads its class, state and scope too.
class ServerError : public engine::EngineError {
public:
    ServerError(const std::string& text, std::string sqlState, long number, int severity, int state, Scope scope);

    int severity() const { return m_severity; }
    int state() const { return m_state; }
    Scope scope() const { return m_scope; }
    // Where it was raised: 0 and empty until the executor knows.
    int line() const { return m_line; }
    const std::string& procedure() const { return m_procedure; }
    void setPlace(int line, std::string procedure);

    // The same error in other words (cut, or joined with later errors); what it produced stays.
    ServerError withText(const std::string& text) const;

private:
    int m_severity;
    int m_state;
    Scope m_scope;
    int m_line = 0;
    std::string m_procedure;
};

// A statement that the server layer's SQLite file refused, in SQLite's own words: for the
// server's tools and logs; a T-SQL client is told only that the catalogue refused the change.
class SqliteFileError : public ServerError {
public:
    explicit SqliteFileError(const ServerError& error) : ServerError(error) {}
};

// An error the batch raises itself (RAISERROR, THROW): its own text, number, class and state.
ServerError UserError(const std::string& text, long number, int severity, int state);

// The error as a failure to connect (a refused login): same text, SQLSTATE and number.
engine::ConnectError AsConnectError(const ServerError& error);

// Any error as a ServerError: one from outside the catalogue (a file or folder failure of
// the server layer) keeps its text and number and ends the batch at class 16, state 1.
ServerError AsServerError(const engine::EngineError& error);

}  // namespace sqlstore::local::tsql::errors
