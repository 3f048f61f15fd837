/*
 * Keeps prepared statements in a map under positive handles that count up from 1.
 */
#include "libs/sqlstore/local/tds/PreparedStatements.h"

namespace sqlstore::local::tds {

std::optional<std::int32_t> PreparedStatements::Add(Statement statement) {
    // Removing a statement makes room under the cap again.
    if (m_statements.size() >= kMaxPrepared) return std::nullopt;
    while (m_statements.count(m_next) != 0 || m_next <= 0) m_next = m_next <= 0 ? 1 : m_next + 1;
    const std::int32_t handle = m_next++;
    m_statements.emplace(handle, std::move(statement));
    return handle;
}

const PreparedStatements::Statement* PreparedStatements::Find(std::int32_t handle) const {
    // The pointer stays valid until this handle is removed, since map entries do not move when
    // others come or go.
    const auto found = m_statements.find(handle);
    return found == m_statements.end() ? nullptr : &found->second;
}

}  // namespace sqlstore::local::tds
