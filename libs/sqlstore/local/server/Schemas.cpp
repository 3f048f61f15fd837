#include "libs/sqlstore/local/server/Schemas.h"

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/DatabasePrincipals.h"
#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/server/SqliteFile.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::server {
namespace {

Schema Read(const SqliteStatement& row) {
    return {row.number(0), row.text(1), row.number(2)};
}

}  // namespace

Schema Schemas::Create(std::string_view name, std::string_view owner) {
    CheckName(name, "schema");
    SqliteTransaction transaction(m_file);
    if (Find(name)) throw tsql::errors::TableAlreadyExists(name);
    const std::int64_t ownerId = DatabasePrincipalId(m_file, owner);
    SqliteStatement(
        m_file,
        R"(INSERT INTO "$dbu_schemas" (schema_id, name, principal_id) VALUES ()"
        R"((SELECT max(coalesce(max(schema_id) + 1, 5), 5) FROM "$dbu_schemas" WHERE schema_id < 16384), ?, ?))")
        .bind(1, name)
        .bind(2, ownerId)
        .run();
    transaction.commit();
    return *Find(name);
}

void Schemas::Drop(std::string_view name) {
    SqliteTransaction transaction(m_file);
    const auto schema = Find(name);
    if (!schema) ThrowMissingOrDenied("drop the schema", name);
    if (schema->schemaId < 5) throw tsql::errors::SystemSchemaNotDropped(schema->name);
    SqliteStatement used(m_file, R"(SELECT name FROM "$dbu_objects" WHERE schema_id = ? ORDER BY object_id)");
    used.bind(1, schema->schemaId);
    if (used.step()) throw tsql::errors::SchemaInUse(schema->name, used.text(0));
    SqliteStatement(m_file,
                    R"(DELETE FROM "$dbu_permissions" WHERE class = 'SCHEMA' AND object_name = ? COLLATE NOCASE)")
        .bind(1, schema->name)
        .run();
    SqliteStatement(m_file, R"(DELETE FROM "$dbu_schemas" WHERE schema_id = ?)").bind(1, schema->schemaId).run();
    transaction.commit();
}

std::optional<Schema> Schemas::Find(std::string_view name) const {
    SqliteStatement query(m_file,
                          R"(SELECT schema_id, name, principal_id FROM "$dbu_schemas" WHERE name = ? COLLATE NOCASE)");
    query.bind(1, name);
    if (!query.step()) return std::nullopt;
    return Read(query);
}

std::optional<Schema> Schemas::FindById(std::int64_t schemaId) const {
    SqliteStatement query(m_file, R"(SELECT schema_id, name, principal_id FROM "$dbu_schemas" WHERE schema_id = ?)");
    query.bind(1, schemaId);
    if (!query.step()) return std::nullopt;
    return Read(query);
}

std::vector<Schema> Schemas::List() const {
    SqliteStatement query(m_file, R"(SELECT schema_id, name, principal_id FROM "$dbu_schemas" ORDER BY schema_id)");
    std::vector<Schema> all;
    while (query.step()) all.push_back(Read(query));
    return all;
}

}  // namespace sqlstore::local::server
