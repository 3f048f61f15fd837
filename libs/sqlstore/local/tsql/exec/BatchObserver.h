#pragma once

#include <optional>
#include <string>
#include <vector>

#include "libs/sqlstore/local/tsql/errors/ServerError.h"
#include "libs/sqlstore/local/tsql/types/DataType.h"
#include "libs/sqlstore/local/tsql/types/SqlValue.h"

namespace sqlstore::local::tsql {

// What a batch gives its client, one event at a time and in the order the batch makes them,
// with the types the engine holds. The executor calls it where it gathers the in-process
// result, so both come from the same points. Called on the executor's thread.
class BatchObserver {
public:
    virtual ~BatchObserver() = default;
    // A result set begins. types[i]: the column's type on the server, nullopt when the
    // engine does not know it.
    virtual void ResultColumns(const std::vector<std::string>& names,
                               const std::vector<std::optional<DataType>>& types) = 0;
    virtual void Row(const std::vector<SqlValue>& values) = 0;
    // PRINT (number 0, severity 0) and RAISERROR of severity 10 or less.
    virtual void Message(const std::string& text, long number, int severity, int state) = 0;
    // An error as the client receives it, at the point the batch raised it.
    virtual void Error(const errors::ServerError& error) = 0;
    // A statement ended with a count of rows. inModule: inside a procedure or dynamic SQL.
    virtual void Count(long long rows, bool inModule) = 0;
    // A statement is about to run: the observer may stop the batch here by throwing.
    virtual void StatementStarting() {}
};

}  // namespace sqlstore::local::tsql
