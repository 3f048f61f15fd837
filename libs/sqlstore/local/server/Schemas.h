#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sqlstore::local::server {

class SqliteFile;

struct Schema {
    std::int64_t schemaId = 0;
    std::string name;
    std::int64_t principalId = 1;  // the owner (a database principal)
};

// The schemas of one database (sys.schemas): dbo, guest, INFORMATION_SCHEMA, sys and the
// fixed roles' schemas exist from the start. Names ignore case.
class Schemas {
public:
    explicit Schemas(SqliteFile& file) : m_file(file) {}

    Schema Create(std::string_view name, std::string_view owner = "dbo");
    // DROP SCHEMA: refused while objects live in it or for a fixed schema.
    void Drop(std::string_view name);
    std::optional<Schema> Find(std::string_view name) const;
    std::optional<Schema> FindById(std::int64_t schemaId) const;
    std::vector<Schema> List() const;

private:
    SqliteFile& m_file;
};

}  // namespace sqlstore::local::server
