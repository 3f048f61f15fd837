#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sqlstore::local::server {

class ModuleKeyStore;
class SqliteFile;

// sys.objects.type of what the catalog keeps. Tables live in SQLite itself; they may be
// registered here too (UserTable) so that they get a stable object_id, and so are their
// constraints (their parent object is the table).
enum class ObjectType {
    Procedure,
    ScalarFunction,
    InlineTableFunction,
    TableFunction,
    View,
    Trigger,
    UserTable,
    PrimaryKey,
    UniqueKey,
    ForeignKey,
    Check,
    Default,
};

// "P ", "FN", "IF", "TF", "V ", "TR", "U " as sys.objects.type has them (two characters).
std::string ObjectTypeCode(ObjectType type);
// sys.objects.type_desc: "SQL_STORED_PROCEDURE", "SQL_SCALAR_FUNCTION", ...
std::string ObjectTypeDescription(ObjectType type);
// From a code, blanks ignored, case ignored; nullopt when unknown.
std::optional<ObjectType> ObjectTypeFromCode(std::string_view code);

struct ProgrammableObject {
    std::int64_t objectId = 0;
    std::string schema;
    std::string name;
    ObjectType type = ObjectType::Procedure;
    // The CREATE text as sent. Read back for an encrypted module it is empty: the catalog
    // keeps it sealed with the server's key (see ProgrammableObjects::Definition).
    std::string definition;
    bool isEncrypted = false;  // WITH ENCRYPTION: sys.sql_modules shows no definition
    std::string parentObject;  // triggers: the table (schema-qualified as given)
    std::string createDate;    // "YYYY-MM-DD HH:MM:SS.mmm", local time
    std::string modifyDate;
    std::string sealedDefinition;  // encrypted, as read: the text as the database file holds it
};

// Procedures, functions, views and triggers of one database, with their text. Names
// ignore case; one name per schema across all types, as in SQL Server. The text of an
// encrypted module is stored sealed with the server's key (keys), never in clear. Errors
// throw engine::EngineError in SQL Server's words.
class ProgrammableObjects {
public:
    ProgrammableObjects(SqliteFile& file, ModuleKeyStore& keys) : m_file(file), m_keys(keys) {}

    // CREATE: refused when the name is taken ("There is already an object named 'X' in the database.").
    ProgrammableObject Create(const ProgrammableObject& object);
    // ALTER: the object must exist with the same type; keeps object_id and create_date.
    ProgrammableObject Alter(const ProgrammableObject& object);
    // CREATE OR ALTER.
    ProgrammableObject CreateOrAlter(const ProgrammableObject& object);
    // DROP: false when it did not exist (the caller words the error for its statement).
    bool Drop(std::string_view schema, std::string_view name);

    // sp_rename: the object and the permissions on it take the new name; objects whose
    // parent it is follow it. Refused when the new name is taken.
    void Rename(std::string_view schema, std::string_view name, std::string_view newName);

    std::optional<ProgrammableObject> Find(std::string_view schema, std::string_view name) const;
    std::optional<ProgrammableObject> FindById(std::int64_t objectId) const;
    // All, or of one type, by object_id.
    std::vector<ProgrammableObject> List(std::optional<ObjectType> type = std::nullopt) const;

    // The text to run: an encrypted module's opened with the server's key. A text that does
    // not open (sealed by another server, or changed in the file) throws engine::EngineError
    // naming the module; nothing of it is returned.
    std::string Definition(const ProgrammableObject& object) const;

    // Seals the clear text of every encrypted module (the files of an earlier build kept it
    // so), inside the caller's transaction.
    void SealClearDefinitions();

    // A log of calls: one row per call with the time.
    void RecordExecution(std::int64_t objectId, std::string_view callText);
    struct Execution {
        std::int64_t objectId = 0;
        std::string callText;
        std::string executedAt;
    };
    std::vector<Execution> Executions() const;

private:
    SqliteFile& m_file;
    ModuleKeyStore& m_keys;
};

}  // namespace sqlstore::local::server
