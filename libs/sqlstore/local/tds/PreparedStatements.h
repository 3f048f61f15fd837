#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "libs/sqlstore/local/tsql/types/SqlValue.h"

namespace sqlstore::local::tds {

// sp_prepare's statements of one connection, by handle, until sp_unprepare.
class PreparedStatements {
public:
    struct Statement {
        tsql::SqlValue parameters;  // the declarations, as sp_executesql takes them
        tsql::SqlValue text;
    };
    static constexpr std::size_t kMaxPrepared = 4096;

    // The new handle; nullopt when the connection holds kMaxPrepared already.
    std::optional<std::int32_t> Add(Statement statement);
    const Statement* Find(std::int32_t handle) const;
    bool Remove(std::int32_t handle) { return m_statements.erase(handle) > 0; }

private:
    std::map<std::int32_t, Statement> m_statements;
    std::int32_t m_next = 1;
};

}  // namespace sqlstore::local::tds
