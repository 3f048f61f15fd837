/*
 * Fills SQLite tables with rows shaped like the server's schema views, from the session's tables,
 * constraints, objects and principals. RefreshSchemaView is the entry: it has StartCatalogView set
 * up the table for a key from kShapes, then hands the table name to the matching Fill function.
 * The fillers for tables, columns and constraints walk CatalogTables and share ColumnsOf,
 * CatalogConstraints and CatalogType, so ids and types agree from view to view. Rows are inserted
 * by position, so each filler must keep to the column order of its shape.
 */
#include <sqlite3.h>

#include <algorithm>
#include <map>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/tsql/catalog/CatalogConstraints.h"
#include "libs/sqlstore/local/tsql/catalog/CatalogViews.h"
#include "libs/sqlstore/local/tsql/catalog/Query.h"
#include "libs/sqlstore/local/tsql/catalog/Session.h"
#include "libs/sqlstore/local/tsql/types/SqlTypes.h"
#include "libs/sqlstore/local/tsql/translate/SqliteTranslator.h"
#include "libs/sqlstore/local/tsql/catalog/TableCatalog.h"
#include "libs/sqlstore/local/tsql/types/TextCase.h"
#include "platform/afx/NoCase.h"

// The catalogue of tables, columns, types, constraints and routines, and the compatibility
// views that older scripts read: filled from SQLite's schema and the database's catalog.
namespace sqlstore::local::tsql {

namespace {

// The leading space lets the macro stand directly after a column name inside a joined string
// literal. TSQL_CI is not one of SQLite's built-in collations, so the connection must have it
// registered before these shapes are used. Columns declared as plain TEXT, such as the dates and
// sids, compare by SQLite's default binary rule instead.
#define DBU_TEXT " TEXT COLLATE TSQL_CI"

// Each entry pairs a view key, in the lower-case spelling RefreshSchemaView compares with, and the
// column list of its table. Adding, removing or moving a column here means the same change in the
// row its filler builds, since the INSERT statements name no columns.
constexpr CatalogViewShape kShapes[] = {
    {"information_schema.columns",
     "TABLE_CATALOG" DBU_TEXT ", TABLE_SCHEMA" DBU_TEXT ", TABLE_NAME" DBU_TEXT ", COLUMN_NAME" DBU_TEXT
     ", ORDINAL_POSITION INTEGER, COLUMN_DEFAULT" DBU_TEXT ", IS_NULLABLE" DBU_TEXT ", DATA_TYPE" DBU_TEXT
     ", CHARACTER_MAXIMUM_LENGTH INTEGER, CHARACTER_OCTET_LENGTH INTEGER, NUMERIC_PRECISION INTEGER, "
     "NUMERIC_PRECISION_RADIX INTEGER, NUMERIC_SCALE INTEGER, DATETIME_PRECISION INTEGER, CHARACTER_SET_NAME" DBU_TEXT
     ", COLLATION_NAME" DBU_TEXT},
    {"information_schema.routines",
     "SPECIFIC_CATALOG" DBU_TEXT ", SPECIFIC_SCHEMA" DBU_TEXT ", SPECIFIC_NAME" DBU_TEXT ", ROUTINE_CATALOG" DBU_TEXT
     ", ROUTINE_SCHEMA" DBU_TEXT ", ROUTINE_NAME" DBU_TEXT ", ROUTINE_TYPE" DBU_TEXT ", DATA_TYPE" DBU_TEXT
     ", ROUTINE_BODY" DBU_TEXT ", ROUTINE_DEFINITION" DBU_TEXT ", IS_DETERMINISTIC" DBU_TEXT
     ", SQL_DATA_ACCESS" DBU_TEXT ", CREATED TEXT, LAST_ALTERED TEXT"},
    {"information_schema.table_constraints",
     "CONSTRAINT_CATALOG" DBU_TEXT ", CONSTRAINT_SCHEMA" DBU_TEXT ", CONSTRAINT_NAME" DBU_TEXT
     ", TABLE_CATALOG" DBU_TEXT ", TABLE_SCHEMA" DBU_TEXT ", TABLE_NAME" DBU_TEXT ", CONSTRAINT_TYPE" DBU_TEXT
     ", IS_DEFERRABLE" DBU_TEXT ", INITIALLY_DEFERRED" DBU_TEXT},
    {"information_schema.key_column_usage",
     "CONSTRAINT_CATALOG" DBU_TEXT ", CONSTRAINT_SCHEMA" DBU_TEXT ", CONSTRAINT_NAME" DBU_TEXT
     ", TABLE_CATALOG" DBU_TEXT ", TABLE_SCHEMA" DBU_TEXT ", TABLE_NAME" DBU_TEXT ", COLUMN_NAME" DBU_TEXT
     ", ORDINAL_POSITION INTEGER"},
    {"sys.key_constraints",
     "name" DBU_TEXT
     ", object_id INTEGER, principal_id INTEGER, schema_id INTEGER, parent_object_id INTEGER, type" DBU_TEXT
     ", type_desc" DBU_TEXT ", create_date TEXT, modify_date TEXT, is_ms_shipped INTEGER, is_published INTEGER, "
     "is_schema_published INTEGER, unique_index_id INTEGER, is_system_named INTEGER, is_enforced INTEGER"},
    {"sys.tables",
     "name" DBU_TEXT
     ", object_id INTEGER, principal_id INTEGER, schema_id INTEGER, parent_object_id INTEGER, type" DBU_TEXT
     ", type_desc" DBU_TEXT ", create_date TEXT, modify_date TEXT, is_ms_shipped INTEGER, is_published INTEGER, "
     "is_schema_published INTEGER, lob_data_space_id INTEGER, max_column_id_used INTEGER, uses_ansi_nulls INTEGER, "
     "is_replicated INTEGER, text_in_row_limit INTEGER, large_value_types_out_of_row INTEGER, is_tracked_by_cdc "
     "INTEGER, "
     "lock_escalation INTEGER, lock_escalation_desc" DBU_TEXT ", is_filetable INTEGER, is_memory_optimized INTEGER, "
     "temporal_type INTEGER, temporal_type_desc" DBU_TEXT},
    {"sys.columns",
     "object_id INTEGER, name" DBU_TEXT ", column_id INTEGER, system_type_id INTEGER, user_type_id INTEGER, "
     "max_length INTEGER, precision INTEGER, scale INTEGER, collation_name" DBU_TEXT ", is_nullable INTEGER, "
     "is_ansi_padded INTEGER, is_rowguidcol INTEGER, is_identity INTEGER, is_computed INTEGER, is_filestream INTEGER, "
     "is_replicated INTEGER, is_xml_document INTEGER, default_object_id INTEGER, rule_object_id INTEGER, "
     "is_sparse INTEGER, is_column_set INTEGER"},
    {"sys.types",
     "name" DBU_TEXT ", system_type_id INTEGER, user_type_id INTEGER, schema_id INTEGER, principal_id INTEGER, "
     "max_length INTEGER, precision INTEGER, scale INTEGER, collation_name" DBU_TEXT ", is_nullable INTEGER, "
     "is_user_defined INTEGER, is_assembly_type INTEGER, default_object_id INTEGER, rule_object_id INTEGER, "
     "is_table_type INTEGER"},
    {"sys.default_constraints",
     "name" DBU_TEXT
     ", object_id INTEGER, principal_id INTEGER, schema_id INTEGER, parent_object_id INTEGER, type" DBU_TEXT
     ", type_desc" DBU_TEXT ", create_date TEXT, modify_date TEXT, is_ms_shipped INTEGER, is_published INTEGER, "
     "is_schema_published INTEGER, parent_column_id INTEGER, definition" DBU_TEXT ", is_system_named INTEGER"},
    {"sys.check_constraints",
     "name" DBU_TEXT
     ", object_id INTEGER, principal_id INTEGER, schema_id INTEGER, parent_object_id INTEGER, type" DBU_TEXT
     ", type_desc" DBU_TEXT ", create_date TEXT, modify_date TEXT, is_ms_shipped INTEGER, is_published INTEGER, "
     "is_schema_published INTEGER, is_disabled INTEGER, is_not_for_replication INTEGER, is_not_trusted INTEGER, "
     "parent_column_id INTEGER, definition" DBU_TEXT ", uses_database_collation INTEGER, is_system_named INTEGER"},
    {"sys.foreign_keys",
     "name" DBU_TEXT
     ", object_id INTEGER, principal_id INTEGER, schema_id INTEGER, parent_object_id INTEGER, type" DBU_TEXT
     ", type_desc" DBU_TEXT ", create_date TEXT, modify_date TEXT, is_ms_shipped INTEGER, is_published INTEGER, "
     "is_schema_published INTEGER, referenced_object_id INTEGER, key_index_id INTEGER, is_disabled INTEGER, "
     "is_not_for_replication INTEGER, is_not_trusted INTEGER, delete_referential_action INTEGER, "
     "delete_referential_action_desc" DBU_TEXT
     ", update_referential_action INTEGER, update_referential_action_desc" DBU_TEXT ", is_system_named INTEGER"},
    {"sys.foreign_key_columns",
     "constraint_object_id INTEGER, constraint_column_id INTEGER, parent_object_id INTEGER, parent_column_id INTEGER, "
     "referenced_object_id INTEGER, referenced_column_id INTEGER"},
    // CREATE TRIGGER is refused: a database of this engine has none
    {"sys.triggers", "name" DBU_TEXT ", object_id INTEGER, parent_class INTEGER, parent_class_desc" DBU_TEXT
                     ", parent_id INTEGER, type" DBU_TEXT ", type_desc" DBU_TEXT
                     ", create_date TEXT, modify_date TEXT, is_ms_shipped INTEGER, is_disabled INTEGER, "
                     "is_not_for_replication INTEGER, is_instead_of_trigger INTEGER"},
    {"sys.sysobjects",
     "name" DBU_TEXT ", id INTEGER, xtype" DBU_TEXT
     ", uid INTEGER, info INTEGER, status INTEGER, base_schema_ver INTEGER, "
     "replinfo INTEGER, parent_obj INTEGER, crdate TEXT, ftcatid INTEGER, schema_ver INTEGER, stats_schema_ver "
     "INTEGER, "
     "type" DBU_TEXT ", userstat INTEGER, sysstat INTEGER, indexdel INTEGER, refdate TEXT, version INTEGER, "
     "deltrig INTEGER, instrig INTEGER, updtrig INTEGER, seltrig INTEGER, category INTEGER, cache INTEGER"},
    {"sys.syscolumns",
     "name" DBU_TEXT ", id INTEGER, xtype INTEGER, typestat INTEGER, xusertype INTEGER, length INTEGER, xprec INTEGER, "
     "xscale INTEGER, colid INTEGER, colorder INTEGER, cdefault INTEGER, domain INTEGER, number INTEGER, status "
     "INTEGER, "
     "type INTEGER, usertype INTEGER, prec INTEGER, scale INTEGER, iscomputed INTEGER, isoutparam INTEGER, "
     "isnullable INTEGER, collation" DBU_TEXT},
    {"sys.sysindexes",
     "id INTEGER, status INTEGER, indid INTEGER, keycnt INTEGER, groupid INTEGER, rowcnt INTEGER, rows INTEGER, "
     "OrigFillFactor INTEGER, name" DBU_TEXT},
    {"sys.syslogins",
     "sid TEXT, status INTEGER, createdate TEXT, updatedate TEXT, accdate TEXT, name" DBU_TEXT ", dbname" DBU_TEXT
     ", password TEXT, language" DBU_TEXT
     ", denylogin INTEGER, hasaccess INTEGER, isntname INTEGER, isntgroup INTEGER, "
     "isntuser INTEGER, sysadmin INTEGER, securityadmin INTEGER, serveradmin INTEGER, setupadmin INTEGER, "
     "processadmin INTEGER, diskadmin INTEGER, dbcreator INTEGER, bulkadmin INTEGER, loginname" DBU_TEXT},
    {"sys.sysusers",
     "uid INTEGER, status INTEGER, name" DBU_TEXT ", sid TEXT, createdate TEXT, updatedate TEXT, altuid INTEGER, "
     "gid INTEGER, hasdbaccess INTEGER, islogin INTEGER, isntname INTEGER, isntgroup INTEGER, isntuser INTEGER, "
     "issqluser INTEGER, isaliased INTEGER, issqlrole INTEGER, isapprole INTEGER"},
};

using Row = std::vector<SqlValue>;

SqlValue Int(std::int64_t v) {
    return SqlValue::Int(v);
}

SqlValue Text(const std::string& v) {
    return SqlValue::Text(v);
}

SqlValue Null() {
    return SqlValue::Null();
}

// A missing sid gives NULL. The sid columns are declared TEXT, but SQLite's text affinity leaves a
// blob unconverted, so the bytes are stored as they are.
SqlValue Sid(const std::optional<std::string>& hex) {
    // a sid is varbinary: the bytes, shown as hex like any binary value
    if (!hex) return Null();
    // Text that does not parse as hex is kept as text, so the row still shows what the catalog
    // holds.
    const auto bytes = BytesFromHex(*hex);
    return bytes ? SqlValue::Bytes(*bytes) : Text(*hex);
}

// Writes one row by position: a row of three values gives VALUES (?, ?, ?). The values are bound
// as parameters, so names and definitions containing quotes need no escaping. Only the table name
// is pasted into the SQL. The row must have as many values as the table has columns, or SQLite
// rejects the statement.
void Insert(server::SqliteFile& db, const std::string& table, const Row& row) {
    std::string sql = "INSERT INTO " + table + " VALUES (";
    for (std::size_t i = 0; i < row.size(); ++i) sql += i ? ", ?" : "?";
    Query(db, sql + ")", row).Run();
}

// A schema name the catalog does not know is reported under id 1, so the object keeps its row and
// a usable schema_id.
std::int64_t SchemaId(Session& session, const std::string& schema) {
    const auto found = session.Database().SchemaCatalog().Find(schema);
    return found ? found->schemaId : 1;
}

// The type name as the catalogue shows a column of ours.
struct Column {
    ColumnInfo info;
    ColumnType type;
    // The 1-based position in the table, set by ColumnsOf; 0 is never a real column, which lets
    // ColumnIdIn use it for "not found".
    std::int64_t columnId = 0;
};

}  // namespace

// Turns a column's declaration into the type facts the views show: ids, length, precision, scale
// and collatability. ColumnsOf runs it for every column, so the information_schema and sys views
// take their figures from the same place.
ColumnType CatalogType(const ColumnInfo& column) {
    // the declared (p, s) of a number comes as its length and scale
    const TypeFamily family = FamilyOf(column.dataType);
    const bool numeric = family == TypeFamily::Exact || family == TypeFamily::Approximate;
    // For a number the declared precision sits in maxLength and must not be taken for a length:
    // decimal(10, 2) arrives as 10 and 2 and is passed on as length 0, precision 10, scale 2.
    // Other types pass maxLength on as the length. A negative scale is passed as 0.
    ColumnType type =
        ColumnTypeOf(column.dataType, numeric ? 0 : column.maxLength, numeric ? static_cast<int>(column.maxLength) : 0,
                     column.scale > 0 ? static_cast<int>(column.scale) : 0);
    const bool time = column.dataType == "time";
    // A negative scale means no digits were recorded; the values from ColumnTypeOf then stay as
    // they are.
    if ((column.dataType == "datetime2" || time) && column.scale >= 0) {
        // the declared digits after the seconds' point decide precision and bytes
        const int digits = static_cast<int>(column.scale);
        type.scale = digits;
        // Precision is the width of the printed value: 8 for hh:mm:ss, 19 with the date in front,
        // plus the point and the digits if there are any. So time(0) has 8, time(3) has 8 + 4 = 12
        // and datetime2(7) has 19 + 8 = 27.
        type.precision = (time ? 8 : 19) + (digits > 0 ? digits + 1 : 0);
        // The bytes grow in steps with the digits: none extra up to 2, one for 3 or 4, two above
        // that. So time(3) takes 3 + 1 = 4 bytes and datetime2(7) takes 6 + 2 = 8.
        type.maxLength = (time ? 3 : 6) + (digits <= 2 ? 0 : digits <= 4 ? 1 : 2);
    }
    return type;
}

namespace {

// Lists a table's columns with their types and ids. The ids are counted from 1 in TableColumns
// order, the same rule RefreshIndexView uses, so that column_id joins between the views match.
std::vector<Column> ColumnsOf(Session& session, const std::string& table) {
    std::vector<Column> columns;
    std::int64_t id = 0;
    for (auto& info : TableColumns(session, table)) {
        Column column;
        // The type has to be worked out before info is moved into the column, as the move may
        // leave its strings empty.
        column.type = CatalogType(info);
        column.info = std::move(info);
        column.columnId = ++id;
        columns.push_back(std::move(column));
    }
    return columns;
}

// Expects one of the five constraint codes; whatever is not PK, UQ, F or C is described as a
// default.
const char* ConstraintTypeDescription(const std::string& type) {
    if (type == "PK") return "PRIMARY_KEY_CONSTRAINT";
    if (type == "UQ") return "UNIQUE_CONSTRAINT";
    if (type == "F") return "FOREIGN_KEY_CONSTRAINT";
    if (type == "C") return "CHECK_CONSTRAINT";
    return "DEFAULT_CONSTRAINT";
}

// What a foreign key does on DELETE or UPDATE of its referenced row, as sys.foreign_keys codes it.
std::pair<std::int64_t, std::string> ReferentialAction(const std::string& actions, const std::string& event) {
    // Upper-casing first lets the search accept the clause in the case it was declared in.
    const std::string upper = Upper(actions);
    const auto at = upper.find("ON " + event + " ");
    if (at != std::string::npos) {
        // Skips "ON ", the event and one space, hence size + 4. In " ON DELETE CASCADE ON UPDATE
        // SET NULL" the DELETE clause is found at 1, so the text from 1 + 6 + 4 = 11 on starts
        // with CASCADE. The rest of the string still follows, which is why only the beginning is
        // compared.
        const std::string action = upper.substr(at + event.size() + 4);
        if (action.rfind("CASCADE", 0) == 0) return {1, "CASCADE"};
        if (action.rfind("SET NULL", 0) == 0) return {2, "SET_NULL"};
        if (action.rfind("SET DEFAULT", 0) == 0) return {3, "SET_DEFAULT"};
    }
    // Reached when the event has no clause, and also for a clause that names none of the three
    // actions, such as NO ACTION.
    return {0, "NO_ACTION"};
}

// The type code is a two-character column on the server, so one-letter codes get a trailing blank:
// "F" becomes "F ", while "PK" stays.
std::string TwoCharacters(const std::string& code) {
    return code.size() >= 2 ? code : code + " ";
}

// Writes one row per column for information_schema.columns. Values that do not apply to a type are
// NULL rather than 0, so most of the work is deciding which family the type belongs to before the
// row is built.
void FillColumns(Session& session, const std::string& table) {
    auto& db = session.Sqlite();
    const std::string catalog = session.Database().Name();
    for (const auto& t : CatalogTables(session)) {
        std::int64_t ordinal = 0;
        // a column's default as sys.default_constraints shows it (N'' keeps its N)
        std::map<std::string, std::string, dbu::NoCaseLess> defaults;
        // Keyed by column name without regard to case, because the constraint may spell the column
        // differently from the table. A default constraint without a column has nothing to attach
        // to and is passed over.
        for (const CatalogConstraint& c : CatalogConstraints(session, t))
            if (c.type == "D" && !c.columns.empty()) defaults[c.columns.front()] = c.definition;
        for (const auto& column : ColumnsOf(session, t.name)) {
            const ColumnInfo& info = column.info;
            const auto declaredDefault = defaults.find(info.name);
            // The view shows sysname as its base type nvarchar. The tests below that need the
            // original name go back to info.dataType.
            const std::string type = info.dataType == "sysname" ? "nvarchar" : info.dataType;
            const bool character = column.type.collatable;
            const bool national = type == "nchar" || type == "nvarchar" || type == "ntext";
            const bool binary = FamilyOf(type) == TypeFamily::Binary;
            std::optional<std::int64_t> characters;
            // Binary types share the length column with character types. sysname is fixed at 128,
            // a length of 0 counts as 1, and a negative length is passed through as it is.
            if (character || binary)
                characters = info.dataType == "sysname" ? 128 : info.maxLength ? info.maxLength : 1;
            const bool numeric = FamilyOf(type) == TypeFamily::Integer || FamilyOf(type) == TypeFamily::Exact ||
                                 FamilyOf(type) == TypeFamily::Approximate || FamilyOf(type) == TypeFamily::Bit;
            const bool dateTime = FamilyOf(type) == TypeFamily::DateTime;
            // Exact numbers are reported with radix 10 and a scale; the remaining numeric types
            // get radix 2 and a NULL scale. bit is in the numeric families too, but the row below
            // leaves all three of its numeric columns NULL.
            const bool exact = type == "decimal" || type == "numeric" || type == "money" || type == "smallmoney" ||
                               FamilyOf(type) == TypeFamily::Integer;
            SqlValue octets = Null();
            // National types take two bytes per character: nvarchar(50) gives 50 characters and
            // 100 octets, varchar(50) gives 50 and 50. A negative length must be caught before the
            // multiplication, or nvarchar with -1 would show -2.
            if (characters)
                octets = Int(*characters < 0 ? -1 : type == "ntext" ? 2147483646 : *characters * (national ? 2 : 1));
            // The default comes from the constraint's definition if there is one, otherwise from
            // the text stored with the column, put into the server's form by DefaultDefinition. A
            // column with neither gets NULL.
            Insert(db, table,
                   {Text(catalog), Text(t.schema), Text(t.name), Text(info.name), Int(++ordinal),
                    declaredDefault != defaults.end() ? Text(declaredDefault->second)
                    : info.defaultText.empty()        ? Null()
                                                      : Text(DefaultDefinition(info.defaultText)),
                    Text(info.nullable ? "YES" : "NO"), Text(type), characters ? Int(*characters) : Null(), octets,
                    numeric && type != "bit" ? Int(column.type.precision) : Null(),
                    numeric && type != "bit" ? Int(exact ? 10 : 2) : Null(),
                    numeric && type != "bit" && exact ? Int(column.type.scale) : Null(),
                    dateTime ? Int(type == "date" ? 0 : column.type.scale) : Null(),
                    character ? Text(national ? "UNICODE" : "iso_1") : Null(),
                    character ? Text(kDatabaseCollation) : Null()});
        }
    }
}

// Serves two views from one walk over the columns: the compatibility flag selects the old
// sys.syscolumns row, otherwise the sys.columns row is written. The two differ in column order, so
// a change to one list does not carry over to the other.
void FillSysColumns(Session& session, const std::string& table, bool compatibility) {
    auto& db = session.Sqlite();
    for (const auto& t : CatalogTables(session)) {
        // Maps a column to the object id of its default constraint. This map compares
        // case-sensitively, so names are lowered both when stored and when looked up.
        std::map<std::string, std::int64_t> defaults;
        for (const auto& constraint : CatalogConstraints(session, t))
            if (constraint.type == "D") defaults[Lower(constraint.columns.front())] = constraint.objectId;
        for (const auto& column : ColumnsOf(session, t.name)) {
            const ColumnInfo& info = column.info;
            const auto found = defaults.find(Lower(info.name));
            // 0 says that the column has no default; the views use it instead of NULL.
            const std::int64_t defaultId = found == defaults.end() ? 0 : found->second;
            const SqlValue collation = column.type.collatable ? Text(kDatabaseCollation) : Null();
            // The old shape repeats several facts under two names, which is why the column id,
            // type ids, precision and scale are each written twice. Nullability also appears
            // twice, as 8 in status and as 1 in isnullable.
            if (compatibility) {
                Insert(db, table,
                       {Text(info.name),
                        Int(t.objectId),
                        Int(column.type.systemTypeId),
                        Int(0),
                        Int(column.type.userTypeId),
                        Int(column.type.maxLength),
                        Int(column.type.precision),
                        Int(column.type.scale),
                        Int(column.columnId),
                        Int(column.columnId),
                        Int(defaultId),
                        Int(0),
                        Int(0),
                        Int(info.nullable ? 8 : 0),
                        Int(column.type.systemTypeId),
                        Int(column.type.userTypeId),
                        Int(column.type.precision),
                        Int(column.type.scale),
                        Int(0),
                        Int(0),
                        Int(info.nullable ? 1 : 0),
                        collation});
            } else {
                // Padding applies to character and binary columns only; the other types report 0.
                const bool padded = column.type.collatable || FamilyOf(info.dataType) == TypeFamily::Binary;
                Insert(db, table,
                       {Int(t.objectId),
                        Text(info.name),
                        Int(column.columnId),
                        Int(column.type.systemTypeId),
                        Int(column.type.userTypeId),
                        Int(column.type.maxLength),
                        Int(column.type.precision),
                        Int(column.type.scale),
                        collation,
                        Int(info.nullable ? 1 : 0),
                        Int(padded ? 1 : 0),
                        Int(0),
                        Int(info.identity ? 1 : 0),
                        Int(0),
                        Int(0),
                        Int(0),
                        Int(0),
                        Int(defaultId),
                        Int(0),
                        Int(0),
                        Int(0)});
            }
        }
    }
}

// The rows come from the engine's built-in type list and do not depend on the tables of the
// current database. Collation is set only for types that can have one.
void FillTypes(Session& session, const std::string& table) {
    for (const SystemType& type : SystemTypes())
        Insert(session.Sqlite(), table,
               {Text(type.name), Int(type.systemTypeId), Int(type.userTypeId), Int(4), Null(), Int(type.maxLength),
                Int(type.precision), Int(type.scale), type.collatable ? Text(kDatabaseCollation) : Null(), Int(1),
                Int(0), Int(0), Int(0), Int(0), Int(0)});
}

// The column's id in sys.columns, or 0.
std::int64_t ColumnIdIn(const std::vector<Column>& columns, const std::string& name) {
    // Compares names by the server's rule rather than byte for byte, since a constraint may spell
    // its column in another case.
    for (const auto& column : columns)
        if (server::NamesEqual(column.info.name, name)) return column.columnId;
    return 0;
}

// Fills four views, selected by type: "D", "C" and "F" match the constraint code itself, while "K"
// is no constraint code but stands for PK and UQ together. Each row is a common head plus a tail
// whose layout depends on the view.
void FillConstraints(Session& session, const std::string& table, const std::string& type) {
    auto& db = session.Sqlite();
    for (const auto& t : CatalogTables(session)) {
        const std::vector<Column> columns = ColumnsOf(session, t.name);
        const auto columnId = [&](const std::string& name) { return ColumnIdIn(columns, name); };
        const std::int64_t schema = SchemaId(session, t.schema);
        // "K": the keys, PRIMARY KEY and UNIQUE alike
        const bool keys = type == "K";
        // Index ids are needed for keys only, so the other views skip the work of loading and
        // numbering the table's indexes.
        const auto indexIds =
            keys ? KeyIndexIds(session, t.name) : std::map<std::string, std::int64_t, dbu::NoCaseLess>();
        for (const auto& c : CatalogConstraints(session, t)) {
            // Reads as two filters: for "K" drop whatever is neither PK nor UQ, otherwise drop
            // codes that differ from the requested one.
            if (keys ? c.type != "PK" && c.type != "UQ" : c.type != type) continue;
            // These twelve values match the first twelve columns of all four shapes, from name to
            // is_schema_published. Constraints keep no dates of their own here, so they show those
            // of their table.
            Row row = {Text(c.name),
                       Int(c.objectId),
                       Null(),
                       Int(schema),
                       Int(t.objectId),
                       Text(TwoCharacters(c.type)),
                       Text(ConstraintTypeDescription(c.type)),
                       Text(t.createDate),
                       Text(t.modifyDate),
                       Int(0),
                       Int(0),
                       Int(0)};
            if (keys) {
                const auto index = indexIds.find(c.name);
                // unique_index_id joins to index_id in sys.indexes: a clustered primary key shows
                // 1. A constraint name missing from the map gives NULL.
                row.insert(row.end(),
                           {index != indexIds.end() ? Int(index->second) : Null(), Int(c.systemNamed ? 1 : 0), Int(1)});
            } else if (type == "D") {
                row.insert(row.end(),
                           {Int(columnId(c.columns.front())), Text(c.definition), Int(c.systemNamed ? 1 : 0)});
            } else if (type == "C") {
                // A check that involves exactly one column reports that column's id. With none or
                // several it belongs to the table as a whole and reports 0.
                row.insert(row.end(), {Int(0), Int(0), Int(c.notTrusted ? 1 : 0),
                                       Int(c.columns.size() == 1 ? columnId(c.columns.front()) : 0), Text(c.definition),
                                       Int(1), Int(c.systemNamed ? 1 : 0)});
            } else {
                // The constraint stores its target by name, so the id is resolved now. If the
                // lookup finds no user table, the key is still listed, with a NULL
                // referenced_object_id.
                const auto referenced = session.ObjectId(c.referencedTable, "U");
                // The same action text is searched once per event. " ON DELETE CASCADE" gives 1,
                // CASCADE for the delete and 0, NO_ACTION for the update.
                const auto [deleteCode, deleteName] = ReferentialAction(c.actions, "DELETE");
                const auto [updateCode, updateName] = ReferentialAction(c.actions, "UPDATE");
                row.insert(row.end(), {referenced ? Int(*referenced) : Null(), Int(1), Int(0), Int(0),
                                       Int(c.notTrusted ? 1 : 0), Int(deleteCode), Text(deleteName), Int(updateCode),
                                       Text(updateName), Int(c.systemNamed ? 1 : 0)});
            }
            Insert(db, table, row);
        }
    }
}

// Writes one row per column pair of each foreign key. constraint_object_id is the object_id that
// sys.foreign_keys shows for the same constraint, which is what joins the two views.
void FillForeignKeyColumns(Session& session, const std::string& table) {
    const auto columnId = [](const std::vector<Column>& columns, const std::string& name) {
        const std::int64_t id = ColumnIdIn(columns, name);
        // ColumnIdIn answers 0 for an unknown name; here that becomes NULL so that it cannot look
        // like a column id.
        return id ? Int(id) : Null();
    };
    for (const auto& t : CatalogTables(session)) {
        const std::vector<Column> columns = ColumnsOf(session, t.name);
        for (const auto& c : CatalogConstraints(session, t)) {
            if (c.type != "F") continue;
            const auto referenced = session.ObjectId(c.referencedTable, "U");
            const std::vector<Column> referencedColumns = ColumnsOf(session, c.referencedTable);
            // Columns are paired by position: a key (a, b) referencing (x, y) gives row 1 for a
            // and x, row 2 for b and y. If the referenced list is shorter, the remaining rows keep
            // their own column and show NULL for the other side.
            for (std::size_t i = 0; i < c.columns.size(); ++i)
                Insert(session.Sqlite(), table,
                       {Int(c.objectId), Int(static_cast<std::int64_t>(i + 1)), Int(t.objectId),
                        columnId(columns, c.columns[i]), referenced ? Int(*referenced) : Null(),
                        i < c.referencedColumns.size() ? columnId(referencedColumns, c.referencedColumns[i]) : Null()});
        }
    }
}

// Lists the columns of primary, unique and foreign keys, numbered from 1 within each constraint.
void FillKeyColumnUsage(Session& session, const std::string& table) {
    const std::string catalog = session.Database().Name();
    for (const auto& t : CatalogTables(session))
        for (const auto& c : CatalogConstraints(session, t)) {
            // Checks and defaults also carry columns but are not keys, so they must be dropped
            // before the columns are walked.
            if (c.type != "PK" && c.type != "UQ" && c.type != "F") continue;
            for (std::size_t i = 0; i < c.columns.size(); ++i)
                Insert(session.Sqlite(), table,
                       {Text(catalog), Text(t.schema), Text(c.name), Text(catalog), Text(t.schema), Text(t.name),
                        Text(c.columns[i]), Int(static_cast<std::int64_t>(i + 1))});
        }
}

// One row per constraint, with the type spelled out in words. The constraint takes the catalog and
// schema of its table, hence the repeated values in the row.
void FillTableConstraints(Session& session, const std::string& table) {
    const std::string catalog = session.Database().Name();
    for (const auto& t : CatalogTables(session)) {
        for (const auto& c : CatalogConstraints(session, t)) {
            // A default has no constraint type in this view: it falls through to nullptr and is
            // skipped, though sys.default_constraints does show it.
            const char* kind = c.type == "PK"   ? "PRIMARY KEY"
                               : c.type == "UQ" ? "UNIQUE"
                               : c.type == "F"  ? "FOREIGN KEY"
                               : c.type == "C"  ? "CHECK"
                                                : nullptr;
            if (!kind) continue;
            Insert(session.Sqlite(), table,
                   {Text(catalog), Text(t.schema), Text(c.name), Text(catalog), Text(t.schema), Text(t.name),
                    Text(kind), Text("NO"), Text("NO")});
        }
    }
}

// Lists procedures and functions from the object catalog. Name, schema and catalog are written
// twice, once as SPECIFIC_ and once as ROUTINE_ columns.
void FillRoutines(Session& session, const std::string& table) {
    const std::string catalog = session.Database().Name();
    for (const auto& object : session.Database().Objects().List()) {
        std::string type, dataType;
        switch (object.type) {
            case server::ObjectType::Procedure:
                type = "PROCEDURE";
                break;
            case server::ObjectType::ScalarFunction:
                type = "FUNCTION";
                break;
            case server::ObjectType::InlineTableFunction:
            // Both kinds of table function look alike in this view: type FUNCTION with data type
            // TABLE. For the other routines dataType stays empty, which the row turns into NULL.
            case server::ObjectType::TableFunction:
                type = "FUNCTION";
                dataType = "TABLE";
                break;
            default:
                // Inside the switch this continues the surrounding loop, so tables, constraints
                // and other objects that are not routines produce no row.
                continue;
        }
        // An encrypted routine shows NULL instead of its text. Other definitions are cut to 4000
        // characters, so a longer routine cannot be rebuilt from this view.
        const SqlValue definition = object.isEncrypted ? Null() : Text(FirstCharacters(object.definition, 4000));
        Insert(session.Sqlite(), table,
               {Text(catalog), Text(object.schema), Text(object.name), Text(catalog), Text(object.schema),
                Text(object.name), Text(type), dataType.empty() ? Null() : Text(dataType), Text("SQL"), definition,
                Text("NO"), Text("MODIFIES"), Text(object.createDate), Text(object.modifyDate)});
    }
}

// One row per user table. Apart from names, ids, dates and the two values derived from the
// columns, the row consists of constants.
void FillTables(Session& session, const std::string& table) {
    for (const auto& t : CatalogTables(session)) {
        const auto columns = TableColumns(session, t.name);
        // A table counts as having large values if one of its columns has length -1, is of the
        // long text family or is an image. An empty column list gives false.
        const bool lob = std::any_of(columns.begin(), columns.end(), [](const ColumnInfo& c) {
            return c.maxLength == -1 || FamilyOf(c.dataType) == TypeFamily::LongText || c.dataType == "image";
        });
        Insert(session.Sqlite(), table,
               {Text(t.name),
                Int(t.objectId),
                Null(),
                Int(SchemaId(session, t.schema)),
                Int(0),
                Text("U "),
                Text("USER_TABLE"),
                Text(t.createDate),
                Text(t.modifyDate),
                Int(0),
                Int(0),
                Int(0),
                Int(lob ? 1 : 0),
                Int(static_cast<std::int64_t>(columns.size())),
                Int(1),
                Int(0),
                Int(0),
                Int(0),
                Int(0),
                Int(0),
                Text("TABLE"),
                Int(0),
                Int(0),
                Int(0),
                Text("NON_TEMPORAL_TABLE")});
    }
}

// Builds the old object list from two sources: the objects registered in the catalog, then the
// constraints that are not. The second pass is needed because a constraint can be known from its
// table alone.
void FillSysObjects(Session& session, const std::string& table) {
    auto& database = session.Database();
    // Both passes go through this helper so that their rows have the same layout. The creation
    // date is used twice, for crdate and refdate.
    const auto add = [&](const std::string& name, std::int64_t id, const std::string& xtype, std::int64_t uid,
                         std::int64_t parent, const std::string& created) {
        // the old type column calls keys 'K'
        const std::string type = xtype == "PK" || xtype == "UQ" ? "K " : xtype;
        Insert(session.Sqlite(), table,
               {Text(name),    Int(id), Text(xtype), Int(uid), Int(0),     Int(0), Int(0), Int(0), Int(parent),
                Text(created), Int(0),  Int(0),      Int(0),   Text(type), Int(0), Int(0), Int(0), Text(created),
                Int(0),        Int(0),  Int(0),      Int(0),   Int(0),     Int(0), Int(0)});
    };
    for (const auto& object : database.Objects().List()) {
        std::int64_t parent = 0;
        // The parent is stored by name and looked up without a type filter. Objects without a
        // parent, and parents that cannot be found, show 0.
        if (!object.parentObject.empty()) parent = session.ObjectId(object.parentObject, "").value_or(0);
        add(object.name, object.objectId, server::ObjectTypeCode(object.type), SchemaId(session, object.schema), parent,
            object.createDate);
    }
    // constraints of tables from an older build, which the catalog does not list
    for (const auto& t : CatalogTables(session))
        for (const auto& c : CatalogConstraints(session, t))
            if (!c.registered)
                add(c.name, c.objectId, TwoCharacters(c.type), SchemaId(session, t.schema), t.objectId, t.createDate);
}

// Derived from the tables behind two other views instead of from the table models, so index ids
// and names cannot differ from what sys.indexes shows.
void FillSysIndexes(Session& session, const std::string& table) {
    // the rows of sys.indexes in the old shape; a heap's row carries the table's name
    RefreshIndexView(session, "sys.indexes");
    // Both refreshes have to run before the INSERT below: it reads both tables, and without the
    // refreshes they could be absent or hold the rows of an earlier call.
    RefreshIndexView(session, "sys.index_columns");
    const std::string indexes = CatalogViewTable("sys.indexes");
    const std::string columns = CatalogViewTable("sys.index_columns");
    // The key count leaves out included columns: an index on a, b that includes c shows 2. A heap
    // has no rows in the column table and shows 0. The heap's NULL name is what makes coalesce
    // fall back to the name of the table.
    ExecSql(session.Db(), "INSERT INTO " + table + " SELECT i.object_id, 0, i.index_id, (SELECT count(*) FROM " +
                              columns +
                              " AS c WHERE c.object_id = i.object_id AND c.index_id = i.index_id AND "
                              "c.is_included_column = 0), 1, 0, 0, i.fill_factor, coalesce(i.name, "
                              "tsql_object_name(i.object_id)) FROM " +
                              indexes + " AS i");
}

// Shows the server's logins. This list belongs to the server and not to the current database, so
// its rows are the same whichever database the session is in.
void FillSysLogins(Session& session, const std::string& table) {
    auto& logins = session.Server().LoginCatalog();
    for (const auto& p : logins.ListPrincipals()) {
        // The principal list also holds entries that are not logins, such as roles; they have no
        // place in this view.
        if (!p.isLogin()) continue;
        // Each fixed role has a 0 or 1 column of its own. When the membership lookup gives no
        // answer, the login is shown as not being a member.
        const auto member = [&](const char* role) {
            return Int(logins.IsRoleMember(role, p.name).value_or(false) ? 1 : 0);
        };
        const bool os = p.type == server::ServerPrincipalType::OsLogin;
        // The change date fills both updatedate and accdate, and the name appears again at the end
        // as loginname. The password column is always NULL, so nothing about a login's password is
        // readable here.
        Insert(session.Sqlite(), table,
               {Sid(p.sid),
                Int(p.isDisabled ? 10 : 9),
                Text(p.createDate),
                Text(p.modifyDate),
                Text(p.modifyDate),
                Text(p.name),
                Text(p.defaultDatabase),
                Null(),
                Text(p.defaultLanguage),
                Int(0),
                Int(1),
                Int(os ? 1 : 0),
                Int(0),
                Int(os ? 1 : 0),
                member(server::serverrole::Sysadmin),
                member(server::serverrole::Securityadmin),
                member(server::serverrole::Serveradmin),
                member(server::serverrole::Setupadmin),
                member(server::serverrole::Processadmin),
                member(server::serverrole::Diskadmin),
                member(server::serverrole::Dbcreator),
                member(server::serverrole::Bulkadmin),
                Text(p.name)});
    }
}

// Users and roles of the current database share this view and are told apart by their flags.
// sys.syslogins is the counterpart at server level.
void FillSysUsers(Session& session, const std::string& table) {
    for (const auto& p : session.Database().Principals().List()) {
        const bool role = p.type == server::DatabasePrincipalType::DatabaseRole;
        const bool os = p.type == server::DatabasePrincipalType::OsUser;
        const bool sql = p.type == server::DatabasePrincipalType::SqlUser;
        // A role carries its own id as gid, while a user shows 0 there. A role with id 5 therefore
        // has uid 5 and gid 5, status 0 and no database access; a user with id 5 has gid 0, status
        // 2 and access. islogin depends only on whether a sid is stored.
        Insert(session.Sqlite(), table,
               {Int(p.principalId), Int(role ? 0 : 2), Text(p.name), Sid(p.sid), Text(p.createDate), Text(p.modifyDate),
                Int(0), Int(role ? p.principalId : 0), Int(role ? 0 : 1), Int(p.sid ? 1 : 0), Int(os ? 1 : 0), Int(0),
                Int(os ? 1 : 0), Int(sql ? 1 : 0), Int(0), Int(role ? 1 : 0), Int(0)});
    }
}

}  // namespace

// Rebuilds the rows of one view and returns true, or returns false when the key is not one of
// kShapes, so that the caller can tell it was not handled. The key is compared exactly, so it must
// arrive in lower case with its schema in front.
bool RefreshSchemaView(Session& session, const std::string& key) {
    const auto started = StartCatalogView(session, key, kShapes);
    if (!started) return false;
    const std::string& table = *started;
    // Each branch repeats a key from kShapes as text; a misspelt one would leave its view empty
    // without an error. sys.triggers has no branch on purpose of its shape's note: its table is
    // started and gets no rows.
    if (key == "information_schema.columns")
        FillColumns(session, table);
    else if (key == "information_schema.routines")
        FillRoutines(session, table);
    else if (key == "information_schema.table_constraints")
        FillTableConstraints(session, table);
    else if (key == "sys.tables")
        FillTables(session, table);
    else if (key == "sys.columns")
        FillSysColumns(session, table, false);
    else if (key == "sys.syscolumns")
        FillSysColumns(session, table, true);
    else if (key == "sys.types")
        FillTypes(session, table);
    else if (key == "sys.default_constraints")
        FillConstraints(session, table, "D");
    else if (key == "sys.check_constraints")
        FillConstraints(session, table, "C");
    else if (key == "sys.foreign_keys")
        FillConstraints(session, table, "F");
    else if (key == "sys.foreign_key_columns")
        FillForeignKeyColumns(session, table);
    else if (key == "sys.key_constraints")
        FillConstraints(session, table, "K");
    else if (key == "information_schema.key_column_usage")
        FillKeyColumnUsage(session, table);
    else if (key == "sys.sysobjects")
        FillSysObjects(session, table);
    else if (key == "sys.sysindexes")
        FillSysIndexes(session, table);
    else if (key == "sys.syslogins")
        FillSysLogins(session, table);
    else if (key == "sys.sysusers")
        FillSysUsers(session, table);
    // True means that the key belongs to this group of views, not that rows were written: a
    // database without tables gives an empty sys.tables and still returns true.
    return true;
}

}  // namespace sqlstore::local::tsql
