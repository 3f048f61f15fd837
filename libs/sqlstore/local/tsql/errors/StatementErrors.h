#pragma once

#include <exception>
#include <optional>
#include <string>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"
#include "libs/sqlstore/local/tsql/errors/MessageText.h"
#include "libs/sqlstore/local/tsql/errors/ServerError.h"

namespace sqlstore::local::tsql {

// How far an error reaches once raised: its statement or its batch, and the text the client gets.

using errors::MessageText;

// The error as the client gets it: its text cut to whole characters without control bytes.
errors::ServerError Trimmed(const engine::EngineError& error);

// Our SQL functions fail with T-SQL's own error; noted here so that the SQLite failure it
// causes is reported as that error, with no SQLite text.
void NoteFunctionError(const std::exception& error);
// The error a function noted since it was last taken: the cause of the statement's failure
// when SQLite fails it with a plain error. Taken only once.
std::optional<errors::ServerError> TakeNotedFunctionError();

// RAISERROR of severity 11 to 18, or an error of a dynamic batch that does not parse: an
// error that ends only its statement.
class RaisedError : public errors::ServerError {
public:
    explicit RaisedError(const errors::ServerError& error) : errors::ServerError(error) {}
};

// Whether the error ends only the failing statement (the batch goes on): its entry says so,
// and a raised error always does.
bool EndsOnlyTheStatement(const engine::EngineError& error, bool raised);

}  // namespace sqlstore::local::tsql
