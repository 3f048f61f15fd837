#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libs/sqlstore/local/tsql/types/SqlValue.h"

struct sqlite3;

namespace sqlstore::local::tsql {

class Session;

// What one table-valued user function looks like to SQLite: its result columns as SQLite
// declares them ("name" TYPE COLLATE ...), then one hidden column per parameter.
struct TableFunctionShape {
    std::vector<std::string> columns;
    std::size_t parameters = 0;
};

// The table-valued functions registered on each SQLite connection of this process: a
// function's version is registered once per connection, under a name of its own, and
// forgotten when that connection closes.
class TableFunctionModules {
public:
    // The SQLite name of the function's eponymous virtual table on db, registered now when
    // this version of it (its definition) has none yet there; shape is asked only then.
    std::string Register(sqlite3* db, Session& session, std::int64_t objectId, const std::string& definition,
                         const std::function<TableFunctionShape()>& shape);

    struct Entry {
        std::string definition;
        std::string module;
    };
    struct State;

    TableFunctionModules();
    ~TableFunctionModules();
    TableFunctionModules(const TableFunctionModules&) = delete;
    TableFunctionModules& operator=(const TableFunctionModules&) = delete;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace sqlstore::local::tsql
