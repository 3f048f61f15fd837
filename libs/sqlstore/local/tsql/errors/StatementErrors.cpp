/*
 * Gives errors the form the client gets, tells how far they reach, and holds one function error
 * per thread until a statement takes it.
 */
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"

namespace sqlstore::local::tsql {

namespace {

thread_local std::optional<errors::ServerError> t_functionError;

}  // namespace

void NoteFunctionError(const std::exception& error) {
    if (const auto* engineError = dynamic_cast<const engine::EngineError*>(&error))
        t_functionError = errors::AsServerError(*engineError);
    else
        t_functionError = errors::ServerError(error.what(), {}, 0, 16, 1, errors::Scope::Batch);
}

std::optional<errors::ServerError> TakeNotedFunctionError() {
    // A moved-from optional still holds a value, so only the reset below makes the next take come
    // back empty.
    std::optional<errors::ServerError> noted = std::move(t_functionError);
    t_functionError.reset();
    return noted;
}

bool EndsOnlyTheStatement(const engine::EngineError& error, bool raised) {
    return raised || errors::AsServerError(error).scope() == errors::Scope::Statement;
}

errors::ServerError Trimmed(const engine::EngineError& error) {
    // a message quotes whole characters only, as the server's messages hold at most 2,047
    const errors::ServerError server = errors::AsServerError(error);
    // 2,047 characters of at most four bytes each make 8,188 bytes, so a message of that many
    // characters is not cut.
    const std::string text = MessageText(error.text(), 2047 * 4);
    return text == error.text() ? server : server.withText(text);
}

}  // namespace sqlstore::local::tsql
