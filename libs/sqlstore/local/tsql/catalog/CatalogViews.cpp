/*
 * Answers catalog view queries by rebuilding a SQLite table for the requested view from the
 * server's and database's own catalogs. RefreshCatalogView is the way in: it offers the key to the
 * index, schema and server refreshers, and only if all decline does it fill a view from the shapes
 * below. StartCatalogView does the common first step of creating and emptying the table. Beside
 * this, UserTables, TableColumns and DeclaredColumn read SQLite's own schema and describe user
 * tables in T-SQL terms.
 */
#include "libs/sqlstore/local/tsql/types/TextCase.h"
#include "libs/sqlstore/local/tsql/catalog/CatalogViews.h"
#include "libs/sqlstore/local/tsql/bind/ExpressionTypes.h"

#include <sqlite3.h>

#include <cctype>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/Names.h"
#include "platform/afx/NoCase.h"
#include "libs/sqlstore/local/tsql/syntax/Parser.h"
#include "libs/sqlstore/local/tsql/catalog/Query.h"
#include "libs/sqlstore/local/tsql/catalog/ServerRights.h"
#include "libs/sqlstore/local/tsql/catalog/Session.h"
#include "libs/sqlstore/local/tsql/translate/SqliteTranslator.h"
#include "libs/sqlstore/local/tsql/catalog/TableCatalog.h"

namespace sqlstore::local::tsql {

namespace {

// Each entry pairs the lower-case key with the column list used to create the table. The inserts
// name no columns, so reordering a list here means reordering the matching insert in
// RefreshCatalogView or FillObjects.
constexpr CatalogViewShape kShapes[] = {
    {"information_schema.tables",
     "TABLE_CATALOG TEXT COLLATE TSQL_CI, TABLE_SCHEMA TEXT COLLATE TSQL_CI, TABLE_NAME TEXT COLLATE TSQL_CI, "
     "TABLE_TYPE TEXT COLLATE TSQL_CI"},
    {"information_schema.views",
     "TABLE_CATALOG TEXT COLLATE TSQL_CI, TABLE_SCHEMA TEXT COLLATE TSQL_CI, TABLE_NAME TEXT COLLATE TSQL_CI, "
     "VIEW_DEFINITION TEXT COLLATE TSQL_CI, CHECK_OPTION TEXT COLLATE TSQL_CI, IS_UPDATABLE TEXT COLLATE TSQL_CI"},
    {"sys.objects",
     "name TEXT COLLATE TSQL_CI, object_id INTEGER, principal_id INTEGER, schema_id INTEGER, parent_object_id INTEGER, "
     "type TEXT COLLATE TSQL_CI, type_desc TEXT COLLATE TSQL_CI, create_date TEXT, modify_date TEXT, is_ms_shipped "
     "INTEGER"},
    {"sys.procedures",
     "name TEXT COLLATE TSQL_CI, object_id INTEGER, principal_id INTEGER, schema_id INTEGER, parent_object_id INTEGER, "
     "type TEXT COLLATE TSQL_CI, type_desc TEXT COLLATE TSQL_CI, create_date TEXT, modify_date TEXT, is_ms_shipped "
     "INTEGER"},
    {"sys.views",
     "name TEXT COLLATE TSQL_CI, object_id INTEGER, principal_id INTEGER, schema_id INTEGER, parent_object_id INTEGER, "
     "type TEXT COLLATE TSQL_CI, type_desc TEXT COLLATE TSQL_CI, create_date TEXT, modify_date TEXT, is_ms_shipped "
     "INTEGER"},
    {"sys.schemas", "name TEXT COLLATE TSQL_CI, schema_id INTEGER, principal_id INTEGER"},
    {"sys.server_principals",
     "name TEXT COLLATE TSQL_CI, principal_id INTEGER, sid TEXT, type TEXT COLLATE TSQL_CI, type_desc TEXT COLLATE "
     "TSQL_CI, "
     "is_disabled INTEGER, create_date TEXT, modify_date TEXT, default_database_name TEXT COLLATE TSQL_CI, "
     "default_language_name TEXT COLLATE TSQL_CI, is_fixed_role INTEGER"},
    {"sys.database_principals",
     "name TEXT COLLATE TSQL_CI, principal_id INTEGER, type TEXT COLLATE TSQL_CI, type_desc TEXT COLLATE TSQL_CI, "
     "default_schema_name TEXT COLLATE TSQL_CI, create_date TEXT, modify_date TEXT, owning_principal_id INTEGER, "
     "sid TEXT, is_fixed_role INTEGER"},
    {"sys.databases",
     "name TEXT COLLATE TSQL_CI, database_id INTEGER, compatibility_level INTEGER, user_access INTEGER, "
     "user_access_desc TEXT COLLATE TSQL_CI"},
    {"sys.parameters",
     "object_id INTEGER, name TEXT COLLATE TSQL_CI, parameter_id INTEGER, max_length INTEGER, is_output INTEGER, "
     "has_default_value INTEGER"},
    {"sys.sql_modules",
     "object_id INTEGER, definition TEXT COLLATE TSQL_CI, uses_ansi_nulls INTEGER, uses_quoted_identifier INTEGER, "
     "is_schema_bound INTEGER, execute_as_principal_id INTEGER"},
};

// The row must hold a value for every column, since SQLite refuses an INSERT without a column list
// whose count differs; NULL has to be passed explicitly.
void Insert(server::SqliteFile& db, const std::string& table, const std::vector<SqlValue>& row) {
    std::string sql = "INSERT INTO " + table + " VALUES (";
    for (std::size_t i = 0; i < row.size(); ++i) sql += i ? ", ?" : "?";
    Query(db, sql + ")", row).Run();
}

SqlValue OptionalInt(const std::optional<std::int64_t>& v) {
    return v ? SqlValue::Int(*v) : SqlValue::Null();
}

// Fills the three views that share the sys.objects layout; an empty only lists objects of all
// types, otherwise just the given one.
void FillObjects(Session& session, const std::string& table, std::optional<server::ObjectType> only) {
    auto& database = session.Database();
    for (const auto& object : database.Objects().List(only)) {
        const auto schema = database.SchemaCatalog().Find(object.schema);
        std::int64_t parent = 0;
        // The parent is stored by name and looked up here. An object without a parent, or whose
        // parent does not resolve, shows 0.
        if (!object.parentObject.empty()) parent = session.ObjectId(object.parentObject, "").value_or(0);
        std::string code = server::ObjectTypeCode(object.type);
        // principal_id is given as NULL for every object, and a schema that cannot be found falls
        // back to id 1.
        Insert(session.Sqlite(), table,
               {SqlValue::Text(object.name), SqlValue::Int(object.objectId), SqlValue::Null(),
                SqlValue::Int(schema ? schema->schemaId : 1), SqlValue::Int(parent), SqlValue::Text(code),
                SqlValue::Text(server::ObjectTypeDescription(object.type)), SqlValue::Text(object.createDate),
                SqlValue::Text(object.modifyDate), SqlValue::Int(0)});
    }
}

std::string ServerTypeDescription(char type) {
    switch (type) {
        case 'S':
            return "SQL_LOGIN";
        case 'U':
            return "WINDOWS_LOGIN";
        // Any other code is taken for a role, so a new kind of login needs its own case here.
        default:
            return "SERVER_ROLE";
    }
}

std::string DatabaseTypeDescription(char type) {
    switch (type) {
        case 'S':
            return "SQL_USER";
        case 'U':
            return "WINDOWS_USER";
        // As with server principals, whatever is neither S nor U is described as a role.
        default:
            return "DATABASE_ROLE";
    }
}

// Another database is looked at only while nobody holds it in single-user use.
SqlValue CompatibilityLevelOf(Session& session, const std::string& name) {
    // The session's own database is answered from the object already open, so its level shows even
    // while this session holds it in single-user use.
    if (dbu::EqualsNoCase(name, session.Database().Name()))
        return SqlValue::Int(session.Database().CompatibilityLevel());
    try {
        return SqlValue::Int(session.Server().OpenDatabase(name)->CompatibilityLevel());
    } catch (const ::sqlstore::engine::EngineError&) {
        // A database that cannot be opened gives NULL for its level, so that it does not fail the
        // whole of sys.databases.
        return SqlValue::Null();
    }
}

// Single-user when a connection holds it alone: this one, or another that keeps it from opening.
bool IsSingleUserNow(Session& session, const std::string& name) {
    // A database this session already holds is asked directly; opening it again would not tell who
    // holds it.
    if (const server::DatabaseFile* held = session.HeldDatabase(name)) return held->IsSingleUser();
    // The open is only a probe and its result is dropped: success means others can still get in,
    // an EngineError means they cannot.
    try {
        session.Server().OpenDatabase(name);
        return false;
    } catch (const ::sqlstore::engine::EngineError&) {
        return true;
    }
}

// CHECK_OPTION, read from the view's text (an encrypted one's decrypted for it).
bool HasCheckOption(server::DatabaseFile& database, const server::ProgrammableObject& view) {
    // The text is upper-cased first, so the clause is found in whatever letter case the view was
    // written.
    try {
        return Upper(database.Objects().Definition(view)).find("WITH CHECK OPTION") != std::string::npos;
    } catch (const ::sqlstore::engine::EngineError&) {
        return false;  // one that does not decrypt is refused when it is used
    }
}

}  // namespace

// Lists the tables of the main database only, in the order of their schema rows; temporary tables
// do not appear.
std::vector<std::string> UserTables(Session& session) {
    std::vector<std::string> tables;
    Query query(session.Sqlite(), "SELECT name FROM main.sqlite_schema WHERE type = 'table' ORDER BY rowid");
    while (query.Step()) {
        const std::string name = *query.Column(0).ToText();
        // The prefix test drops SQLite's internal tables, such as sqlite_sequence, which exists
        // once a table uses AUTOINCREMENT. Reserved names are dropped too, so neither kind reaches
        // INFORMATION_SCHEMA.TABLES.
        if (server::IsReservedName(name) || Lower(name).rfind("sqlite_", 0) == 0) continue;
        tables.push_back(name);
    }
    return tables;
}

// Turns a declared SQLite type into column facts. A missing length becomes 0 and a missing scale
// -1, so "varchar(50)" gives maxLength 50 and scale -1. The type names are compared in lower case,
// which is why TableColumns lowers the declaration before calling.
ColumnInfo DeclaredColumn(const std::string& name, const std::string& declared, bool nullable) {
    ColumnInfo column;
    column.name = name;
    const DataType type = TypeFromDeclaration(declared);
    column.dataType = type.name;
    column.maxLength = type.length.value_or(0);
    column.scale = type.scale.value_or(-1);
    if (FamilyOf(type.name) == TypeFamily::DateTime && type.length) {
        // datetime2(p) and time(p): p digits after the seconds' point
        column.scale = *type.length;
        // The number in brackets was a precision, not a size: datetime2(3) ends with scale 3 and
        // maxLength 0.
        column.maxLength = 0;
    }
    // These types are declared without a length, so their limits are set here: 2^31-1 for text and
    // image, and 2^30-1 for ntext, which is half as many because each character takes two bytes.
    if (column.dataType == "text" || column.dataType == "image") column.maxLength = 2147483647;
    if (column.dataType == "ntext") column.maxLength = 1073741823;
    column.nullable = nullable;
    return column;
}

// Finds the table without regard to ASCII letter case, in main or temp, and returns its columns in
// declared order. An unknown table gives an empty list and leaves storedName untouched; otherwise
// storedName, if given, receives the name as it was spelled at creation.
std::vector<ColumnInfo> TableColumns(Session& session, const std::string& table, std::string* storedName) {
    std::vector<ColumnInfo> columns;
    // one statement for the table's name, its AUTOINCREMENT and its columns: each costs a lock
    Query query(session.Sqlite(),
                "SELECT p.name, p.type, p.\"notnull\", p.dflt_value, p.pk, instr(s.sql, 'AUTOINCREMENT') > 0, s.name "
                "FROM (SELECT type, name, sql FROM main.sqlite_schema UNION ALL "
                "SELECT type, name, sql FROM temp.sqlite_schema) AS s, pragma_table_info(s.name) AS p "
                "WHERE s.type = 'table' AND s.name = ? COLLATE NOCASE ORDER BY p.cid",
                {SqlValue::Text(table)});
    while (query.Step()) {
        const bool autoincrement = query.Column(5).integer != 0;
        if (storedName) *storedName = *query.Column(6).ToText();
        // SQLite allows a column without a type, so a missing declaration is read as an empty
        // text.
        const std::string declared = Lower(query.Column(1).ToText().value_or(""));
        ColumnInfo column = DeclaredColumn(*query.Column(0).ToText(), declared, query.Column(2).integer == 0);
        column.defaultText = query.Column(3).ToText().value_or("");
        // The AUTOINCREMENT flag belongs to the whole table, so the column is pinned down by the
        // other two tests. SQLite permits the keyword only on a single INTEGER PRIMARY KEY, for
        // which pk is 1; the table's other columns have pk 0.
        column.identity = autoincrement && query.Column(4).integer == 1 && declared == "integer";
        // SQLite reports notnull as 0 for such a key unless NOT NULL was written out, though it
        // can hold no NULL.
        if (column.identity) column.nullable = false;
        columns.push_back(std::move(column));
    }
    return columns;
}

// Returns the name of the emptied table, or nothing when the key is not among the shapes, in which
// case no SQL is run. The refreshers rely on that empty result to tell whether a view is theirs.
std::optional<std::string> StartCatalogView(Session& session, const std::string& key,
                                            std::span<const CatalogViewShape> shapes) {
    for (const CatalogViewShape& shape : shapes) {
        if (key != shape.key) continue;
        std::string table = CatalogViewTable(key);
        // The first use creates the table, and later uses only clear it, so fillers start from no
        // rows and a refresh cannot leave duplicates. A table that already exists keeps the
        // columns it was created with.
        ExecSql(session.Db(),
                "CREATE TABLE IF NOT EXISTS " + table + " (" + shape.columns + "); DELETE FROM " + table + ";");
        return table;
    }
    return std::nullopt;
}

// The first refresher that knows the key ends the search, so a key should belong to one group
// only. A key nobody knows is ignored without an error.
void RefreshCatalogView(Session& session, const std::string& key) {
    if (RefreshIndexView(session, key) || RefreshSchemaView(session, key) || RefreshServerView(session, key)) return;
    const auto started = StartCatalogView(session, key, kShapes);
    if (!started) return;
    server::SqliteFile& db = session.Sqlite();
    const std::string& table = *started;
    auto& database = session.Database();
    const std::string catalog = database.Name();
    if (key == "information_schema.tables") {
        // Tables come from SQLite's schema and are all reported under dbo, whereas the views below
        // come from the object catalog with their own schema.
        for (const auto& name : UserTables(session))
            Insert(
                db, table,
                {SqlValue::Text(catalog), SqlValue::Text("dbo"), SqlValue::Text(name), SqlValue::Text("BASE TABLE")});
        for (const auto& view : database.Objects().List(server::ObjectType::View))
            Insert(db, table,
                   {SqlValue::Text(catalog), SqlValue::Text(view.schema), SqlValue::Text(view.name),
                    SqlValue::Text("VIEW")});
    } else if (key == "information_schema.views") {
        // An encrypted view hides its definition as NULL, yet its CHECK_OPTION is still shown,
        // because HasCheckOption reads the text separately.
        for (const auto& view : database.Objects().List(server::ObjectType::View))
            Insert(db, table,
                   {SqlValue::Text(catalog), SqlValue::Text(view.schema), SqlValue::Text(view.name),
                    view.isEncrypted ? SqlValue::Null() : SqlValue::Text(view.definition),
                    SqlValue::Text(HasCheckOption(database, view) ? "CASCADE" : "NONE"), SqlValue::Text("NO")});
    } else if (key == "sys.objects") {
        FillObjects(session, table, std::nullopt);
    } else if (key == "sys.procedures") {
        FillObjects(session, table, server::ObjectType::Procedure);
    } else if (key == "sys.views") {
        FillObjects(session, table, server::ObjectType::View);
    } else if (key == "sys.schemas") {
        for (const auto& schema : database.SchemaCatalog().List())
            Insert(db, table,
                   {SqlValue::Text(schema.name), SqlValue::Int(schema.schemaId), SqlValue::Int(schema.principalId)});
    } else if (key == "sys.server_principals") {
        const auto& logins = session.Server().LoginCatalog();
        const bool all = SeesEveryServerPrincipal(logins, session.Login());
        for (const auto& p : logins.ListPrincipals()) {
            // A login without the wider right still gets the principals that
            // SeesServerPrincipalAlways lets through.
            if (!all && !SeesServerPrincipalAlways(session.Login(), p)) continue;
            // The default database and language apply to logins alone, so roles show NULL there.
            Insert(db, table,
                   {SqlValue::Text(p.name), SqlValue::Int(p.principalId), SqlValue::Text(p.sid),
                    SqlValue::Text(std::string(1, p.typeCode())), SqlValue::Text(ServerTypeDescription(p.typeCode())),
                    SqlValue::Int(p.isDisabled ? 1 : 0), SqlValue::Text(p.createDate), SqlValue::Text(p.modifyDate),
                    p.isLogin() ? SqlValue::Text(p.defaultDatabase) : SqlValue::Null(),
                    p.isLogin() ? SqlValue::Text(p.defaultLanguage) : SqlValue::Null(),
                    SqlValue::Int(p.isFixedRole ? 1 : 0)});
        }
    } else if (key == "sys.database_principals") {
        // Here the rows are not filtered by the login's rights. Roles have no default schema and
        // show NULL for it.
        for (const auto& p : database.Principals().List())
            Insert(db, table,
                   {SqlValue::Text(p.name), SqlValue::Int(p.principalId), SqlValue::Text(std::string(1, p.typeCode())),
                    SqlValue::Text(DatabaseTypeDescription(p.typeCode())),
                    p.type == server::DatabasePrincipalType::DatabaseRole ? SqlValue::Null()
                                                                          : SqlValue::Text(p.defaultSchema),
                    SqlValue::Text(p.createDate), SqlValue::Text(p.modifyDate), OptionalInt(p.owningPrincipalId),
                    SqlValue::FromOptional(p.sid), SqlValue::Int(p.isFixedRole ? 1 : 0)});
    } else if (key == "sys.parameters") {
        // from the modules' headers; a scalar function's result is parameter 0 without a name
        for (const auto& object : database.Objects().List()) {
            // These types have no parameters, so their text is neither decrypted nor parsed.
            if (object.type == server::ObjectType::UserTable || object.type == server::ObjectType::View ||
                object.type == server::ObjectType::Trigger)
                continue;
            std::vector<StmtPtr> parsed;
            try {
                // an encrypted module's parameters show too, as on the server; one that does
                // not decrypt has none to show
                parsed = Parser(database.Objects().Definition(object)).ParseBatch();
            } catch (const engine::EngineError&) {
                // A text that does not parse ends here as well, so one bad module costs only its
                // own rows and not the whole view.
                continue;
            }
            // The kind test is what makes the cast below valid; a text that is not exactly one
            // CREATE of a module is passed over.
            if (parsed.size() != 1 || parsed[0]->kind != StmtKind::CreateModule) continue;
            const auto& module = static_cast<const CreateModuleStmt&>(*parsed[0]);
            // bytes, as the server counts them: national text two a character, max -1
            auto length = [](const DataType& type) {
                // Types whose size does not depend on a declared length. They are looked up first,
                // so the length rules below are not applied to them.
                static constexpr std::pair<const char*, long long> kFixed[] = {{"int", 4},
                                                                               {"bigint", 8},
                                                                               {"smallint", 2},
                                                                               {"tinyint", 1},
                                                                               {"bit", 1},
                                                                               {"float", 8},
                                                                               {"real", 4},
                                                                               {"datetime", 8},
                                                                               {"smalldatetime", 4},
                                                                               {"date", 3},
                                                                               {"uniqueidentifier", 16},
                                                                               {"money", 8}};
                for (const auto& [name, bytes] : kFixed)
                    if (type.name == name) return SqlValue::Int(bytes);
                if (type.name == "decimal" || type.name == "numeric") {
                    const long long precision = type.length.value_or(18);
                    // Storage grows in steps with the precision: decimal(9) takes 5 bytes,
                    // decimal(10,2) takes 9, and a decimal without a precision counts as 18 digits
                    // and also takes 9.
                    return SqlValue::Int(precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17);
                }
                if (!type.length) return SqlValue::Int(1);
                // Must come before the doubling below, or nvarchar(max) would show -2 instead of
                // -1.
                if (*type.length == -1) return SqlValue::Int(-1);
                const bool national = type.name == "nvarchar" || type.name == "nchar";
                // So nvarchar(50) shows 100 and varchar(50) shows 50.
                return SqlValue::Int(*type.length * (national ? 2 : 1));
            };
            if (object.type == server::ObjectType::ScalarFunction)
                Insert(db, table,
                       {SqlValue::Int(object.objectId), SqlValue::Text(""), SqlValue::Int(0), length(module.returns),
                        SqlValue::Int(1), SqlValue::Int(0)});
            // Raised before each use, so parameters count from 1 in declared order and 0 stays
            // free for a function's result.
            long long id = 0;
            for (const auto& parameter : module.parameters)
                Insert(db, table,
                       {SqlValue::Int(object.objectId), SqlValue::Text(parameter.name), SqlValue::Int(++id),
                        length(parameter.type), SqlValue::Int(parameter.output ? 1 : 0),
                        SqlValue::Int(parameter.hasDefault ? 1 : 0)});
        }
    } else if (key == "sys.sql_modules") {
        // modules alone (no tables, no constraints); an encrypted module's text is not shown
        for (const auto& object : database.Objects().List()) {
            // The break leaves only the switch and goes on to the insert, while the continue skips
            // to the next object. A new module type must be listed here to appear in the view.
            switch (object.type) {
                case server::ObjectType::Procedure:
                case server::ObjectType::ScalarFunction:
                case server::ObjectType::InlineTableFunction:
                case server::ObjectType::TableFunction:
                case server::ObjectType::View:
                case server::ObjectType::Trigger:
                    break;
                default:
                    continue;
            }
            // The settings columns are the same constants for each module and are not read from
            // the object.
            Insert(db, table,
                   {SqlValue::Int(object.objectId),
                    object.isEncrypted ? SqlValue::Null() : SqlValue::Text(object.definition), SqlValue::Int(1),
                    SqlValue::Int(1), SqlValue::Int(0), SqlValue::Null()});
        }
    } else if (key == "sys.databases") {
        for (const auto& name : session.Server().ListDatabases()) {
            // Worked out once so that user_access and its description agree. A database held by
            // another connection shows SINGLE_USER, and its compatibility level is NULL as it
            // cannot be opened to read it.
            const bool singleUser = IsSingleUserNow(session, name);
            Insert(db, table,
                   {SqlValue::Text(name), SqlValue::Int(session.Server().DatabaseId(name)),
                    CompatibilityLevelOf(session, name), SqlValue::Int(singleUser ? 1 : 0),
                    SqlValue::Text(singleUser ? "SINGLE_USER" : "MULTI_USER")});
        }
    }
}

}  // namespace sqlstore::local::tsql
