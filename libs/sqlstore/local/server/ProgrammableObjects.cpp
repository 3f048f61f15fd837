#include "libs/sqlstore/local/server/ProgrammableObjects.h"

#include <sodium.h>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/CatalogTime.h"
#include "libs/sqlstore/local/server/ModuleKeyStore.h"
#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/server/SqliteFile.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

namespace sqlstore::local::server {
namespace {

struct TypeInfo {
    ObjectType type;
    const char* code;
    const char* description;
    const char* kind;  // for "Cannot ALTER 'X' because it is not a ..."
};
constexpr TypeInfo kTypes[] = {
    {ObjectType::Procedure, "P ", "SQL_STORED_PROCEDURE", "stored procedure"},
    {ObjectType::ScalarFunction, "FN", "SQL_SCALAR_FUNCTION", "function"},
    {ObjectType::InlineTableFunction, "IF", "SQL_INLINE_TABLE_VALUED_FUNCTION", "function"},
    {ObjectType::TableFunction, "TF", "SQL_TABLE_VALUED_FUNCTION", "function"},
    {ObjectType::View, "V ", "VIEW", "view"},
    {ObjectType::Trigger, "TR", "SQL_TRIGGER", "trigger"},
    {ObjectType::UserTable, "U ", "USER_TABLE", "table"},
    {ObjectType::PrimaryKey, "PK", "PRIMARY_KEY_CONSTRAINT", "constraint"},
    {ObjectType::UniqueKey, "UQ", "UNIQUE_CONSTRAINT", "constraint"},
    {ObjectType::ForeignKey, "F ", "FOREIGN_KEY_CONSTRAINT", "constraint"},
    {ObjectType::Check, "C ", "CHECK_CONSTRAINT", "constraint"},
    {ObjectType::Default, "D ", "DEFAULT_CONSTRAINT", "constraint"},
};

const TypeInfo& InfoOf(ObjectType type) {
    for (const auto& info : kTypes)
        if (info.type == type) return info;
    return kTypes[0];
}

bool IsFunction(ObjectType type) {
    return type == ObjectType::ScalarFunction || type == ObjectType::InlineTableFunction ||
           type == ObjectType::TableFunction;
}

constexpr const char* kSelect =
    R"(SELECT o.object_id, s.name, o.name, o.type, o.definition, o.is_encrypted, o.parent_object, o.create_date, o.modify_date )"
    R"(FROM "$dbu_objects" o JOIN "$dbu_schemas" s ON s.schema_id = o.schema_id )";

ProgrammableObject Read(const SqliteStatement& row) {
    ProgrammableObject object;
    object.objectId = row.number(0);
    object.schema = row.text(1);
    object.name = row.text(2);
    object.type = ObjectTypeFromCode(row.text(3)).value_or(ObjectType::Procedure);
    object.isEncrypted = row.number(5) != 0;
    (object.isEncrypted ? object.sealedDefinition : object.definition) = row.text(4);
    object.parentObject = row.text(6);
    object.createDate = row.text(7);
    object.modifyDate = row.text(8);
    return object;
}

std::int64_t SchemaId(const SqliteFile& file, std::string_view schema) {
    const std::string_view name = schema.empty() ? std::string_view("dbo") : schema;
    SqliteStatement query(file, R"(SELECT schema_id FROM "$dbu_schemas" WHERE name = ? COLLATE NOCASE)");
    query.bind(1, name);
    if (!query.step()) throw tsql::errors::SchemaNotFound(name);
    return query.number(0);
}

std::string_view SchemaOrDbo(std::string_view schema) {
    return schema.empty() ? std::string_view("dbo") : schema;
}

// What the definition column holds for the object: an encrypted module's text sealed for its id.
std::string StoredDefinition(ModuleKeyStore& keys, const ProgrammableObject& object, std::int64_t objectId) {
    if (!object.isEncrypted) return object.definition;
    return keys.Get().Seal(object.definition, objectId);
}

}  // namespace

std::string ObjectTypeCode(ObjectType type) {
    return InfoOf(type).code;
}
std::string ObjectTypeDescription(ObjectType type) {
    return InfoOf(type).description;
}

std::optional<ObjectType> ObjectTypeFromCode(std::string_view code) {
    std::string trimmed;
    for (char c : code)
        if (c != ' ') trimmed += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    for (const auto& info : kTypes) {
        std::string infoCode(info.code);
        if (infoCode.back() == ' ') infoCode.pop_back();
        if (infoCode == trimmed) return info.type;
    }
    return std::nullopt;
}

std::optional<ProgrammableObject> ProgrammableObjects::Find(std::string_view schema, std::string_view name) const {
    SqliteStatement query(m_file,
                          std::string(kSelect) + "WHERE s.name = ? COLLATE NOCASE AND o.name = ? COLLATE NOCASE");
    query.bind(1, SchemaOrDbo(schema)).bind(2, name);
    if (!query.step()) return std::nullopt;
    return Read(query);
}

std::optional<ProgrammableObject> ProgrammableObjects::FindById(std::int64_t objectId) const {
    SqliteStatement query(m_file, std::string(kSelect) + "WHERE o.object_id = ?");
    query.bind(1, objectId);
    if (!query.step()) return std::nullopt;
    return Read(query);
}

std::vector<ProgrammableObject> ProgrammableObjects::List(std::optional<ObjectType> type) const {
    SqliteStatement query(m_file, std::string(kSelect) + (type ? "WHERE o.type = ? " : "") + "ORDER BY o.object_id");
    if (type) query.bind(1, ObjectTypeCode(*type));
    std::vector<ProgrammableObject> all;
    while (query.step()) all.push_back(Read(query));
    return all;
}

ProgrammableObject ProgrammableObjects::Create(const ProgrammableObject& object) {
    CheckName(object.name, "object");
    SqliteTransaction transaction(m_file);
    const std::int64_t schemaId = SchemaId(m_file, object.schema);
    if (Find(object.schema, object.name)) throw tsql::errors::TableAlreadyExists(object.name);
    // the id first: an encrypted text is sealed for it
    SqliteStatement next(m_file, R"(SELECT max(coalesce(max(object_id) + 1, 1000000), 1000000) FROM "$dbu_objects")");
    next.step();
    const std::int64_t objectId = next.number(0);
    SqliteStatement(
        m_file,
        std::string(R"(INSERT INTO "$dbu_objects" (object_id, schema_id, name, type, definition, is_encrypted, )"
                    R"(parent_object, create_date, modify_date) VALUES (?, ?, ?, ?, ?, ?, ?, )") +
            kNowSql + ", " + kNowSql + ")")
        .bind(1, objectId)
        .bind(2, schemaId)
        .bind(3, object.name)
        .bind(4, ObjectTypeCode(object.type))
        .bind(5, StoredDefinition(m_keys, object, objectId))
        .bind(6, std::int64_t{object.isEncrypted})
        .bind(7, object.parentObject)
        .run();
    transaction.commit();
    return *Find(object.schema, object.name);
}

ProgrammableObject ProgrammableObjects::Alter(const ProgrammableObject& object) {
    SqliteTransaction transaction(m_file);
    const auto existing = Find(object.schema, object.name);
    if (!existing) throw tsql::errors::InvalidObjectName(object.name);
    const bool sameKind = existing->type == object.type || (IsFunction(existing->type) && IsFunction(object.type));
    if (!sameKind) throw tsql::errors::NotOfModuleKind(existing->name, InfoOf(object.type).kind);
    SqliteStatement(
        m_file,
        std::string(R"(UPDATE "$dbu_objects" SET type = ?, definition = ?, is_encrypted = ?, parent_object = ?, )"
                    "modify_date = ") +
            kNowSql + " WHERE object_id = ?")
        .bind(1, ObjectTypeCode(object.type))
        .bind(2, StoredDefinition(m_keys, object, existing->objectId))
        .bind(3, std::int64_t{object.isEncrypted})
        .bind(4, object.parentObject)
        .bind(5, existing->objectId)
        .run();
    transaction.commit();
    return *FindById(existing->objectId);
}

ProgrammableObject ProgrammableObjects::CreateOrAlter(const ProgrammableObject& object) {
    SqliteTransaction transaction(m_file);
    ProgrammableObject result = Find(object.schema, object.name) ? Alter(object) : Create(object);
    transaction.commit();
    return result;
}

bool ProgrammableObjects::Drop(std::string_view schema, std::string_view name) {
    SqliteTransaction transaction(m_file);
    const auto existing = Find(schema, name);
    if (!existing) return false;
    SqliteStatement(m_file,
                    R"(DELETE FROM "$dbu_permissions" WHERE class = 'OBJECT' AND schema_name = ? COLLATE NOCASE )"
                    "AND object_name = ? COLLATE NOCASE")
        .bind(1, existing->schema)
        .bind(2, existing->name)
        .run();
    SqliteStatement(m_file, R"(DELETE FROM "$dbu_executions" WHERE object_id = ?)").bind(1, existing->objectId).run();
    SqliteStatement(m_file, R"(DELETE FROM "$dbu_objects" WHERE object_id = ?)").bind(1, existing->objectId).run();
    transaction.commit();
    return true;
}

void ProgrammableObjects::Rename(std::string_view schema, std::string_view name, std::string_view newName) {
    CheckName(newName, "object");
    SqliteTransaction transaction(m_file);
    const auto existing = Find(schema, name);
    if (!existing) throw tsql::errors::InvalidObjectName(name);
    if (const auto taken = Find(schema, newName); taken && taken->objectId != existing->objectId)
        throw tsql::errors::TableAlreadyExists(newName);
    SqliteStatement(
        m_file, R"(UPDATE "$dbu_objects" SET name = ?, modify_date = )" + std::string(kNowSql) + " WHERE object_id = ?")
        .bind(1, newName)
        .bind(2, existing->objectId)
        .run();
    SqliteStatement(m_file, R"(UPDATE "$dbu_objects" SET parent_object = ? WHERE parent_object = ? COLLATE NOCASE)")
        .bind(1, newName)
        .bind(2, existing->name)
        .run();
    SqliteStatement(m_file, R"(UPDATE "$dbu_permissions" SET object_name = ? WHERE class = 'OBJECT' AND )"
                            "schema_name = ? COLLATE NOCASE AND object_name = ? COLLATE NOCASE")
        .bind(1, newName)
        .bind(2, existing->schema)
        .bind(3, existing->name)
        .run();
    transaction.commit();
}

std::string ProgrammableObjects::Definition(const ProgrammableObject& object) const {
    if (!object.isEncrypted) return object.definition;
    auto text = m_keys.Get().Open(object.sealedDefinition, object.objectId);
    if (!text) throw tsql::errors::ModuleNotDecrypted(InfoOf(object.type).kind, object.schema + "." + object.name);
    return std::move(*text);
}

void ProgrammableObjects::SealClearDefinitions() {
    struct Clear {
        std::int64_t objectId;
        std::string text;
        ~Clear() { sodium_memzero(text.data(), text.size()); }
    };
    std::vector<Clear> clear;
    {
        SqliteStatement query(m_file, R"(SELECT object_id, definition FROM "$dbu_objects" WHERE is_encrypted <> 0)");
        while (query.step()) clear.push_back({query.number(0), query.text(1)});
    }
    if (clear.empty()) return;
    const ModuleKey key = m_keys.Get();
    for (const auto& module : clear)
        SqliteStatement(m_file, R"(UPDATE "$dbu_objects" SET definition = ? WHERE object_id = ?)")
            .bind(1, key.Seal(module.text, module.objectId))
            .bind(2, module.objectId)
            .run();
}

void ProgrammableObjects::RecordExecution(std::int64_t objectId, std::string_view callText) {
    SqliteTransaction transaction(m_file);
    SqliteStatement(m_file,
                    std::string(R"(INSERT INTO "$dbu_executions" (object_id, call_text, executed_at) VALUES (?, ?, )") +
                        kNowSql + ")")
        .bind(1, objectId)
        .bind(2, callText)
        .run();
    transaction.commit();
}

std::vector<ProgrammableObjects::Execution> ProgrammableObjects::Executions() const {
    SqliteStatement query(m_file, R"(SELECT object_id, call_text, executed_at FROM "$dbu_executions" ORDER BY id)");
    std::vector<Execution> all;
    while (query.step()) all.push_back({query.number(0), query.text(1), query.text(2)});
    return all;
}

}  // namespace sqlstore::local::server
