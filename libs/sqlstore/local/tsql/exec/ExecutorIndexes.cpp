/*
 * Creates and drops indexes in SQLite and in the catalog together. Both methods load the table's
 * model and indexes, do their checks first, and then change SQLite, record or forget the index and
 * call SyncNullKeys inside one transaction. Indexes that belong to PRIMARY KEY or UNIQUE
 * constraints are refused by both, since they are part of the constraint.
 */
#include <sqlite3.h>

#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/tsql/exec/Executor.h"
#include "libs/sqlstore/local/tsql/catalog/Query.h"
#include "libs/sqlstore/local/tsql/catalog/TableCatalog.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

// CREATE INDEX and DROP INDEX. SQLite names a table's index "table.index", as the indexes of
// different tables may share a name in T-SQL.
namespace sqlstore::local::tsql {

namespace {

// The clustered index or key of the table, if any.
std::string ClusteredName(const TableModel& model, const std::vector<IndexInfo>& indexes) {
    // Constraints are searched before plain indexes; an empty result means the table has nothing
    // clustered.
    for (const auto& c : model.constraints)
        if ((c.kind == ConstraintKind::PrimaryKey || c.kind == ConstraintKind::Unique) && c.clustered) return c.name;
    for (const auto& index : indexes)
        if (index.clustered) return index.name;
    return {};
}

}  // namespace

void Executor::CreateIndex(const CreateIndexStmt& stmt) {
    const std::string table = ExistingTable(stmt.table);
    RequireDdl();
    TableCatalog catalog(m_session);
    const TableModel model = catalog.Load(table);
    std::vector<IndexInfo> indexes = catalog.Indexes(table);
    // Key constraints share the name space of indexes, so a PRIMARY KEY named like the new index
    // counts as existing.
    bool exists = model.Find(stmt.name) && (model.Find(stmt.name)->kind == ConstraintKind::PrimaryKey ||
                                            model.Find(stmt.name)->kind == ConstraintKind::Unique);
    for (const auto& index : indexes) exists = exists || server::NamesEqual(index.name, stmt.name);
    if (stmt.dropExisting && !exists) throw errors::IndexNotFound(stmt.name, table);
    if (!stmt.dropExisting && exists) throw errors::IndexAlreadyExists(stmt.name, table);
    IndexInfo index;
    index.name = stmt.name;
    // The table prefix keeps SQLite's names apart: ix on T becomes "T.ix" and ix on U becomes
    // "U.ix".
    index.sqliteName = table + "." + stmt.name;
    index.table = table;
    index.unique = stmt.unique;
    index.clustered = stmt.clustered;
    index.descending = stmt.descending;
    std::vector<std::string> seen;
    // Checks a column name and returns it in the table's own spelling. Key and INCLUDE columns
    // share the seen list, so a column in both is a duplicate.
    auto column = [&](const std::string& name) {
        const TableColumn* found = model.Column(name);
        if (!found) throw errors::ColumnNotInTarget(name);
        for (const auto& other : seen)
            if (server::NamesEqual(other, name)) throw errors::DuplicateIndexColumn(found->name);
        seen.push_back(found->name);
        return found->name;
    };
    for (const auto& name : stmt.columns) index.columns.push_back(column(name));
    for (const auto& name : stmt.include) index.included.push_back(column(name));
    if (stmt.clustered) {
        std::string existing = ClusteredName(model, indexes);
        // The index being replaced doesn't count against itself, so a clustered index can be
        // recreated as clustered.
        if (stmt.dropExisting && server::NamesEqual(existing, stmt.name)) existing.clear();
        if (!existing.empty()) throw errors::SecondClusteredIndex(table, existing);
    }
    // A constraint's name passes the existence check above, so it has to be turned away here.
    if (stmt.dropExisting && model.Find(stmt.name))
        throw errors::NotSupported("DROP_EXISTING of the index of a PRIMARY KEY or UNIQUE constraint");
    std::string filter;
    if (stmt.where) {
        SqliteTranslator translator(*this);
        filter = translator.Expression(*stmt.where);
        // SQLite allows neither parameters nor subqueries in the WHERE of an index, so a filter
        // that needs them is refused before any change.
        if (!translator.Binds().empty() || translator.ReadsUserTables())
            throw errors::FilteredIndexWhere(stmt.name, table);
        index.filter = stmt.whereText;
    }
    const std::string list = QuotedList(index.columns);
    // Looks for duplicates up front, so the error can show the offending key, such as "1, <NULL>".
    // GROUP BY puts NULLs in one group, so two rows with a NULL key count as duplicates here,
    // although a SQLite unique index would accept both. With a filter, only rows that match it are
    // compared.
    if (stmt.unique) {
        Query duplicate(m_session.Sqlite(), "SELECT " + list + " FROM " + QuoteName(table) +
                                                (filter.empty() ? "" : " WHERE " + filter) + " GROUP BY " + list +
                                                " HAVING count(*) > 1 LIMIT 1");
        if (duplicate.Step()) {
            std::string value;
            for (int i = 0; i < duplicate.ColumnCount(); ++i)
                value += (i ? ", " : "") + duplicate.Column(i).ToText().value_or("<NULL>");
            throw errors::UniqueIndexDuplicate(table, stmt.name, value);
        }
    }
    std::string sql = std::string(stmt.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                      QuoteName(index.sqliteName) + " ON " + QuoteName(table) + " (";
    // The sort directions run parallel to the key columns, so both lists are read with the same
    // position.
    for (std::size_t i = 0; i < index.columns.size(); ++i)
        sql += (i ? ", " : "") + QuoteName(index.columns[i]) + (index.descending[i] ? " DESC" : "");
    sql += ")";
    if (!filter.empty()) sql += " WHERE " + filter;
    // Id 1 is kept for a clustered index and others start at 2. If the remaining indexes have ids
    // 1, 2 and 5, the new one gets 6; with none it gets 2. An index being replaced is left out, so
    // its id may be used again.
    std::int64_t next = 2;
    for (const auto& other : indexes)
        if (!server::NamesEqual(other.name, stmt.name)) next = std::max(next, other.indexId + 1);
    index.indexId = stmt.clustered ? 1 : next;
    server::SqliteTransaction transaction(m_session.Sqlite());
    // The old index goes first because the new one takes the same SQLite name.
    if (stmt.dropExisting) {
        for (const auto& other : indexes)
            if (server::NamesEqual(other.name, stmt.name))
                ExecSql(m_session.Db(), "DROP INDEX " + QuoteName(other.sqliteName));
    }
    ExecSql(m_session.Db(), sql);
    catalog.RecordIndex(index);
    catalog.SyncNullKeys(table);
    transaction.commit();
}

void Executor::DropIndex(const Name& name, const Name& onTable, bool ifExists) {
    // DROP INDEX T.ix, DROP INDEX [schema.]T.ix, DROP INDEX ix ON T
    Name tableName;
    // The ON table wins over a prefix in the name. Without ON, the last part is the index and the
    // rest is the table: dbo.T.ix gives table dbo.T and index ix.
    if (!onTable.parts.empty()) {
        tableName = onTable;
    } else if (name.parts.size() >= 2) {
        tableName.parts.assign(name.parts.begin(), name.parts.end() - 1);
    } else {
        throw errors::DropIndexNeedsTable();
    }
    const std::string shown = tableName.object() + "." + name.object();
    std::string table;
    // A table that can't be resolved is reported as a missing index, or passed over quietly with
    // IF EXISTS.
    try {
        table = ExistingTable(tableName);
    } catch (const engine::EngineError&) {
        if (ifExists) return;
        throw errors::CannotDropMissing("index", shown);
    }
    TableCatalog catalog(m_session);
    const TableModel model = catalog.Load(table);
    if (const ConstraintInfo* c = model.Find(name.object());
        c && (c->kind == ConstraintKind::PrimaryKey || c->kind == ConstraintKind::Unique))
        throw errors::ConstraintIndexDrop(table + "." + c->name,
                                          c->kind == ConstraintKind::PrimaryKey ? "PRIMARY KEY" : "UNIQUE KEY");
    // The lookup is finished before the drop: SQLite refuses to drop what a running statement reads.
    const std::optional<IndexInfo> index = catalog.FindIndex(table, name.object());
    // IF EXISTS excuses a missing index but not a constraint's index, which has already been
    // refused above.
    if (!index) {
        if (ifExists) return;
        throw errors::CannotDropMissing("index", shown);
    }
    // The SQLite index and its catalog entry go in one transaction, so that neither is committed
    // without the other.
    server::SqliteTransaction transaction(m_session.Sqlite());
    ExecSql(m_session.Db(), "DROP INDEX " + QuoteName(index->sqliteName));
    catalog.ForgetIndex(table, index->name);
    catalog.SyncNullKeys(table);
    transaction.commit();
}

}  // namespace sqlstore::local::tsql
