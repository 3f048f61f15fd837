#include "libs/sqlstore/local/server/RoleMemberTable.h"

#include "libs/sqlstore/local/server/SqliteFile.h"

namespace sqlstore::local::server {

void RoleMemberTable::Add(std::int64_t roleId, std::int64_t memberId) const {
    SqliteStatement(m_file,
                    "INSERT OR IGNORE INTO " + m_table + " (role_principal_id, member_principal_id) VALUES (?, ?)")
        .bind(1, roleId)
        .bind(2, memberId)
        .run();
}

void RoleMemberTable::Drop(std::int64_t roleId, std::int64_t memberId) const {
    SqliteStatement(m_file, "DELETE FROM " + m_table + " WHERE role_principal_id = ? AND member_principal_id = ?")
        .bind(1, roleId)
        .bind(2, memberId)
        .run();
}

bool RoleMemberTable::Contains(std::int64_t roleId, std::int64_t memberId) const {
    SqliteStatement query(m_file,
                          "SELECT 1 FROM " + m_table + " WHERE role_principal_id = ? AND member_principal_id = ?");
    query.bind(1, roleId).bind(2, memberId);
    return query.step();
}

}  // namespace sqlstore::local::server
