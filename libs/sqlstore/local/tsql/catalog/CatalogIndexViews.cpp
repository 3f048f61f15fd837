/*
 * Fills two SQLite tables with the index metadata of the user tables, so that a query on either
 * catalogue view reads ordinary rows. RefreshIndexView empties the table behind the requested view
 * and walks the user tables; Entries merges a table's key constraints and its indexes into one
 * numbered list, from which the rows of both views are made. KeyIndexIds reads the same list, so
 * the ids it hands out agree with the index_id values written here.
 */
#include <map>

#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/tsql/catalog/CatalogViews.h"
#include "libs/sqlstore/local/tsql/catalog/Query.h"
#include "libs/sqlstore/local/tsql/catalog/Session.h"
#include "libs/sqlstore/local/tsql/translate/SqliteTranslator.h"
#include "libs/sqlstore/local/tsql/catalog/TableCatalog.h"

// sys.indexes and sys.index_columns: the keys of PRIMARY KEY and UNIQUE constraints, the
// user indexes, and a heap row for a table without a clustered index.
namespace sqlstore::local::tsql {

namespace {

// The column order is a contract with RefreshIndexView: its INSERT names no columns, so a value's
// place in the row alone decides where it lands. A column added here needs a value at the same
// place there.
constexpr const char* kIndexes =
    "object_id INTEGER, name TEXT COLLATE NOCASE, index_id INTEGER, type INTEGER, type_desc TEXT COLLATE NOCASE, "
    "is_unique INTEGER, data_space_id INTEGER, ignore_dup_key INTEGER, is_primary_key INTEGER, "
    "is_unique_constraint INTEGER, fill_factor INTEGER, is_padded INTEGER, is_disabled INTEGER, "
    "is_hypothetical INTEGER, allow_row_locks INTEGER, allow_page_locks INTEGER, has_filter INTEGER, "
    "filter_definition TEXT COLLATE NOCASE";
constexpr const char* kIndexColumns =
    "object_id INTEGER, index_id INTEGER, index_column_id INTEGER, column_id INTEGER, key_ordinal INTEGER, "
    "partition_ordinal INTEGER, is_descending_key INTEGER, is_included_column INTEGER";

// The defaults describe a heap: no name, id 0, no flags and no columns.
struct Entry {
    std::string name;  // empty: the heap
    std::int64_t id = 0;
    bool clustered = false, unique = false, primaryKey = false, uniqueConstraint = false;
    std::vector<std::string> columns;
    // Parallel to columns: RefreshIndexView reads descending[i] for every key column, so both need
    // the same length.
    std::vector<bool> descending;
    std::vector<std::string> included;
    std::string filter;
};

void Insert(server::SqliteFile& db, const std::string& table, const std::vector<SqlValue>& row) {
    std::string sql = "INSERT INTO " + table + " VALUES (";
    for (std::size_t i = 0; i < row.size(); ++i) sql += i ? ", ?" : "?";
    Query(db, sql + ")", row).Run();
}

std::vector<Entry> Entries(Session& session, const std::string& table) {
    TableCatalog catalog(session);
    const TableModel model = catalog.Load(table);
    std::vector<Entry> entries;
    for (const auto& c : model.constraints) {
        if (c.kind != ConstraintKind::PrimaryKey && c.kind != ConstraintKind::Unique) continue;
        Entry e;
        e.name = c.name;
        e.clustered = c.clustered;
        e.unique = true;
        e.primaryKey = c.kind == ConstraintKind::PrimaryKey;
        e.uniqueConstraint = !e.primaryKey;
        e.columns = c.columns;
        // Key constraints are listed as ascending, but the vector still has to be filled to the
        // length of columns because it is read by the same index.
        e.descending.assign(c.columns.size(), false);
        entries.push_back(std::move(e));
    }
    for (const auto& index : catalog.Indexes(table)) {
        Entry e;
        e.name = index.name;
        e.clustered = index.clustered;
        e.unique = index.unique;
        e.columns = index.columns;
        e.descending = index.descending;
        e.included = index.included;
        e.filter = index.filter;
        entries.push_back(std::move(e));
    }
    // Id 1 is kept for the clustered entry and the others count up from 2 in list order,
    // constraints before indexes. A clustered key with two further indexes gives 1, 2, 3; without
    // a clustered entry the same three get 2, 3, 4 and a heap with id 0 goes in front.
    bool clustered = false;
    std::int64_t next = 2;
    for (auto& e : entries) {
        if (e.clustered && !clustered) {
            e.id = 1;
            clustered = true;
        } else {
            e.id = next++;
        }
    }
    if (!clustered) entries.insert(entries.begin(), Entry{});
    return entries;
}

}  // namespace

// Maps constraint names, compared without case, to index ids. Plain indexes and the heap carry
// neither key flag and drop out, yet they took part in the numbering.
std::map<std::string, std::int64_t, dbu::NoCaseLess> KeyIndexIds(Session& session, const std::string& table) {
    std::map<std::string, std::int64_t, dbu::NoCaseLess> ids;
    for (const auto& e : Entries(session, table))
        if (e.primaryKey || e.uniqueConstraint) ids[e.name] = e.id;
    return ids;
}

bool RefreshIndexView(Session& session, const std::string& key) {
    if (key != "sys.indexes" && key != "sys.index_columns") return false;
    server::SqliteFile& db = session.Sqlite();
    const std::string view = CatalogViewTable(key);
    // The table outlives the call, so rows of an earlier refresh are deleted before new ones go
    // in.
    ExecSql(db.handle(), "CREATE TABLE IF NOT EXISTS " + view + " (" +
                             (key == "sys.indexes" ? kIndexes : kIndexColumns) + "); DELETE FROM " + view + ";");
    for (const auto& table : UserTables(session)) {
        const auto object = session.Database().Objects().Find("dbo", table);
        // Without a catalog object there is no object_id to report, so the table is left out of
        // both views.
        if (!object) continue;
        const SqlValue id = SqlValue::Int(object->objectId);
        const std::vector<ColumnInfo> columns = TableColumns(session, table);
        // Column ids are 1-based positions in the TableColumns list; a name not found there
        // becomes NULL.
        auto columnId = [&](const std::string& name) {
            for (std::size_t i = 0; i < columns.size(); ++i)
                if (server::NamesEqual(columns[i].name, name)) return SqlValue::Int(static_cast<std::int64_t>(i + 1));
            return SqlValue::Null();
        };
        for (const auto& e : Entries(session, table)) {
            if (key == "sys.indexes") {
                // The empty name marks the heap and is tested first; its row gets a NULL name.
                const int type = e.name.empty() ? 0 : e.clustered ? 1 : 2;
                const char* desc = type == 0 ? "HEAP" : type == 1 ? "CLUSTERED" : "NONCLUSTERED";
                Insert(db, view,
                       {id, e.name.empty() ? SqlValue::Null() : SqlValue::Text(e.name), SqlValue::Int(e.id),
                        SqlValue::Int(type), SqlValue::Text(desc), SqlValue::Int(e.unique ? 1 : 0), SqlValue::Int(1),
                        SqlValue::Int(0), SqlValue::Int(e.primaryKey ? 1 : 0),
                        SqlValue::Int(e.uniqueConstraint ? 1 : 0), SqlValue::Int(0), SqlValue::Int(0), SqlValue::Int(0),
                        SqlValue::Int(0), SqlValue::Int(1), SqlValue::Int(1), SqlValue::Int(e.filter.empty() ? 0 : 1),
                        e.filter.empty() ? SqlValue::Null() : SqlValue::Text("(" + e.filter + ")")});
                continue;
            }
            // The position runs on through the included columns while their key ordinal stays 0.
            // Keys a, b with c included give positions 1, 2, 3 and ordinals 1, 2, 0. A heap has no
            // columns and so writes no rows.
            std::int64_t position = 0;
            for (std::size_t i = 0; i < e.columns.size(); ++i)
                Insert(db, view,
                       {id, SqlValue::Int(e.id), SqlValue::Int(++position), columnId(e.columns[i]),
                        SqlValue::Int(static_cast<std::int64_t>(i + 1)), SqlValue::Int(0),
                        SqlValue::Int(e.descending[i] ? 1 : 0), SqlValue::Int(0)});
            for (const auto& included : e.included)
                Insert(db, view,
                       {id, SqlValue::Int(e.id), SqlValue::Int(++position), columnId(included), SqlValue::Int(0),
                        SqlValue::Int(0), SqlValue::Int(0), SqlValue::Int(1)});
        }
    }
    return true;
}

}  // namespace sqlstore::local::tsql
