#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "libs/sqlstore/local/server/SqliteFile.h"

struct sqlite3;

namespace sqlstore::local::tsql {

class Session;

// A table's constraints and indexes as T-SQL knows them. SQLite holds the structure (its
// CREATE TABLE text, its indexes); the catalog tables "$dbu_constraints" and "$dbu_indexes"
// add what SQLite has no place for: names, kinds, definitions as written, clustering,
// included columns. Every constraint is also an object of the database ($dbu_objects), so
// its name is unique in the schema and sys.objects and OBJECT_ID see it.
enum class ConstraintKind { PrimaryKey, Unique, ForeignKey, Check, Default };

struct ConstraintInfo {
    std::int64_t objectId = 0;  // 0: not registered yet
    std::string name;
    ConstraintKind kind = ConstraintKind::PrimaryKey;
    std::vector<std::string> columns;  // Default: its one column
    std::string refTable;              // ForeignKey: the referenced table's SQLite name
    std::vector<std::string> refColumns;
    std::string actions;      // ForeignKey: " ON DELETE CASCADE" ...
    std::string sql;          // Check: SQLite's condition; Default: SQLite's value
    std::string definition;   // Check, Default: as sys.*_constraints shows it
    bool clustered = false;   // PrimaryKey, Unique
    bool notTrusted = false;  // added WITH NOCHECK
};

struct TableColumn {
    std::string name;
    std::string declared;  // SQLite's declared type: "NVARCHAR(50)", "INT", ...
    bool textual = false;  // character data: declared with the engine's collation
    bool notNull = false;
    bool identity = false;  // the rowid, AUTOINCREMENT
};

// A user index (not one that backs a constraint).
struct IndexInfo {
    std::string name;        // T-SQL's name
    std::string sqliteName;  // "table.name"
    std::string table;
    bool unique = false;
    bool clustered = false;
    std::vector<std::string> columns;
    std::vector<bool> descending;
    std::vector<std::string> included;
    std::string filter;  // T-SQL's WHERE as written, or empty
    std::string sql;     // SQLite's CREATE INDEX
    std::int64_t indexId = 0;
};

struct TableModel {
    std::string name;
    std::vector<TableColumn> columns;
    std::vector<ConstraintInfo> constraints;

    const TableColumn* Column(const std::string& name) const;
    const ConstraintInfo* Find(const std::string& constraint) const;
    const ConstraintInfo* PrimaryKey() const;
    const ConstraintInfo* DefaultFor(const std::string& column) const;
    // SQLite's CREATE TABLE for this model, under the given name.
    std::string CreateSql(const std::string& as) const;
};

struct DataType;

// "a", "b": names quoted for SQLite, comma-separated.
std::string QuotedList(const std::vector<std::string>& names);
// SQLite's declared type for a T-SQL type: "NVARCHAR(50)", "DECIMAL(10,2)", "VARCHAR(-1)" for max.
std::string DeclaredType(const DataType& type);
// Character data (char, varchar, text, their national forms, uniqueidentifier).
bool IsCharacterType(const std::string& typeName);
// The collation clause of every character column.
std::string TextCollationClause();
// For error messages, straight on SQLite (no statement of ours may be running through the
// cache): the name of the table's constraint of a kind ("PK", "UQ", "F") on these columns
// (any, when empty), and the one column a CHECK constraint reads.
std::optional<std::string> CatalogConstraintName(sqlite3* db, const std::string& table, const std::string& kind,
                                                 const std::vector<std::string>& columns);
std::optional<std::string> CatalogCheckColumn(sqlite3* db, const std::string& constraint);
// The table's CHECK constraints with their SQLite conditions, in the order SQLite checks them.
struct CheckConstraint {
    std::string name, condition;
};
std::vector<CheckConstraint> CatalogChecks(sqlite3* db, const std::string& table);
// "$dbu_nulls.table.name", the companion index of a unique key or index, and back.
inline constexpr const char* kNullKeyPrefix = "$dbu_nulls.";
// The table and the key's or index's name of a companion index's name; false for another.
bool NullKeyOwner(const std::string& index, std::string& table, std::string& name);
// The first foreign key that references the table: its name, its table, its one column.
struct ReferencingKey {
    std::string name, table, column;
};
std::optional<ReferencingKey> CatalogReferencingKey(sqlite3* db, const std::string& table);
// sys.objects.type of a constraint, without the padding blank: "PK", "UQ", "F", "C", "D".
const char* KindCode(ConstraintKind kind);
// A generated name for an unnamed constraint: "PK__T__0123...", "DF__T__col__01234567".
std::string GeneratedConstraintName(ConstraintKind kind, const std::string& table, const std::string& column);

// Fills sys.indexes or sys.index_columns; false for any other view.
bool RefreshIndexView(Session& session, const std::string& key);

// One statement's changes to tables, all of them or none: open it before the first change.
// Outside a transaction SQLite's foreign keys are off until it ends, so that a table that
// others reference can be rebuilt.
class TableChange {
public:
    explicit TableChange(Session& session);
    ~TableChange();
    TableChange(const TableChange&) = delete;
    TableChange& operator=(const TableChange&) = delete;
    void Commit();

private:
    sqlite3* m_db;
    bool m_foreignKeysOff = false;
    std::optional<server::SqliteTransaction> m_transaction;
};

class TableCatalog {
public:
    explicit TableCatalog(Session& session);

    // The table as it stands; constraints SQLite holds without a catalog row (tables made
    // by an older build) come back named as SQL Server names unnamed ones, not registered.
    TableModel Load(const std::string& table);
    // The table that holds the named constraint, or nullopt.
    std::optional<std::string> TableOfConstraint(const std::string& name);

    // Records a constraint of the table (object and catalog row); fills objectId.
    void Register(const std::string& table, ConstraintInfo& constraint);
    void Unregister(const ConstraintInfo& constraint);
    // Registers every constraint of the model that has no row yet.
    void RegisterAll(TableModel& model);
    // Removes what the catalog knows of a dropped table.
    void ForgetTable(const std::string& table);
    void RenameTable(const std::string& from, const std::string& to);
    void RenameColumn(const std::string& table, const std::string& from, const std::string& to);

    std::vector<IndexInfo> Indexes(const std::string& table);
    std::optional<IndexInfo> FindIndex(const std::string& table, const std::string& name);
    void RecordIndex(const IndexInfo& index);
    void ForgetIndex(const std::string& table, const std::string& name);

    // SQL Server's UNIQUE keys and indexes hold one NULL: SQLite's hold any number, so each
    // one over a nullable column gets a companion index "$dbu_nulls.table.name" in which
    // NULL is a value. Re-made from the table's keys and indexes after every change.
    void SyncNullKeys(const std::string& table);

    // The tables whose foreign keys reference this one (itself excluded).
    std::vector<std::string> ReferencingTables(const std::string& table);
    long long RowCount(const std::string& table);

    // Replaces the table's definition by the new model in SQLite's documented way (new
    // table, rows copied, old dropped, new renamed, indexes re-created), in one savepoint.
    // copy[i] is the SQLite expression over the old table's columns that fills to.columns[i].
    // The row count is verified; any failure leaves the table as it was.
    // catalog runs in the same savepoint, after the table is in place.
    void Rebuild(const TableModel& to, const std::vector<std::string>& copy, bool ignoreChecks,
                 bool foreignKeysUnchecked, const std::function<void()>& catalog);

private:
    void Ensure();
    Session& m_session;
};

}  // namespace sqlstore::local::tsql
