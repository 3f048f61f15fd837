#pragma once

#include <cstdint>
#include <string>

namespace sqlstore::local::server {

class SqliteFile;

// A catalog table of role memberships: (role_principal_id, member_principal_id) pairs.
// The server catalog and each database keep one each.
class RoleMemberTable {
public:
    // table: the table's name as it is written in SQL (quoted where it needs it).
    RoleMemberTable(const SqliteFile& file, std::string table) : m_file(file), m_table(std::move(table)) {}

    void Add(std::int64_t roleId, std::int64_t memberId) const;  // already a member: nothing changes
    void Drop(std::int64_t roleId, std::int64_t memberId) const;
    bool Contains(std::int64_t roleId, std::int64_t memberId) const;

private:
    const SqliteFile& m_file;
    std::string m_table;
};

}  // namespace sqlstore::local::server
