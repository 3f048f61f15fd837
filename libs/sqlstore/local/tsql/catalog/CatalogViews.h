#pragma once

#include <map>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "libs/sqlstore/local/tsql/types/SqlTypes.h"

#include "platform/afx/NoCase.h"

namespace sqlstore::local::tsql {

class Session;

// Fills the temporary table of a catalog view (INFORMATION_SCHEMA.COLUMNS, sys.objects, ...)
// from SQLite's schema and the server's catalog, just before a statement reads it.
void RefreshCatalogView(Session& session, const std::string& key);

// A catalog view's key and the SQLite column definitions of its temporary table.
struct CatalogViewShape {
    const char* key;
    const char* columns;
};
// When key is one of the shapes: its temporary table made, emptied and named; else nothing.
std::optional<std::string> StartCatalogView(Session& session, const std::string& key,
                                            std::span<const CatalogViewShape> shapes);

// The user tables of the current database (SQLite tables that are not ours), by name.
std::vector<std::string> UserTables(Session& session);

// A user table's column as T-SQL shows it.
struct ColumnInfo {
    std::string name;
    std::string dataType;     // "int", "nvarchar", ...
    long long maxLength = 0;  // characters; -1 for max; the precision of decimal; 0 otherwise
    long long scale = -1;     // decimal's scale, datetime2's and time's digits; -1 when not given
    bool nullable = true;
    bool identity = false;
    std::string defaultText;
};
// A column's shape from the type SQLite keeps declared for it ("decimal(9,2)", "datetime2(3)").
ColumnInfo DeclaredColumn(const std::string& name, const std::string& declared, bool nullable);
// The columns of the user table of that name (ignoring case; none when it does not exist),
// and the name as stored.
std::vector<ColumnInfo> TableColumns(Session& session, const std::string& table, std::string* storedName = nullptr);

// The column's type as sys.columns shows it (bytes, precision, scale).
ColumnType CatalogType(const ColumnInfo& column);

// The index ids sys.indexes gives the table's PRIMARY KEY and UNIQUE constraints, by name.
std::map<std::string, std::int64_t, dbu::NoCaseLess> KeyIndexIds(Session& session, const std::string& table);

// The views of tables, columns, types, constraints and routines, and the compatibility
// views (sysobjects, syscolumns, ...): false when the key is none of them.
bool RefreshSchemaView(Session& session, const std::string& key);
// The views of sessions (sys.dm_exec_sessions, sysprocesses), role memberships and
// permissions: false when the key is none of them.
bool RefreshServerView(Session& session, const std::string& key);

}  // namespace sqlstore::local::tsql
