#include "libs/sqlstore/local/tsql/exec/KeyUpdate.h"

#include <sqlite3.h>

#include <optional>
#include <utility>

#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/tsql/catalog/Query.h"
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"
#include "libs/sqlstore/local/tsql/catalog/Session.h"
#include "libs/sqlstore/local/tsql/translate/SqliteTranslator.h"
#include "libs/sqlstore/local/tsql/catalog/TableCatalog.h"

namespace sqlstore::local::tsql {

namespace {

// The statement's rows: their rowid, new values and the old values the foreign keys compare.
const std::string kRows = "temp.\"$dbu_key_rows\"";

std::string Slot(const char* prefix, std::size_t i) {
    return QuoteName(prefix + std::to_string(i));
}

bool Mentions(const std::vector<std::string>& names, const std::string& name) {
    for (const auto& each : names)
        if (server::NamesEqual(each, name)) return true;
    return false;
}

bool Meets(const std::vector<std::string>& names, const std::vector<std::string>& others) {
    for (const auto& name : names)
        if (Mentions(others, name)) return true;
    return false;
}

std::size_t IndexOf(const std::vector<std::string>& names, const std::string& name) {
    std::size_t i = 0;
    while (i < names.size() && !server::NamesEqual(names[i], name)) ++i;
    return i;
}

std::vector<std::string> Texts(Query& query) {
    std::vector<std::string> texts;
    while (query.Step()) texts.push_back(query.Column(0).ToText().value_or(""));
    return texts;
}

// The column that is the table's rowid (an identity column), if one is.
std::optional<std::string> RowidColumn(server::SqliteFile& file, const std::string& table) {
    Query query(file, "SELECT name, upper(type) FROM pragma_table_info(?) WHERE pk > 0", {SqlValue::Text(table)});
    std::vector<std::pair<std::string, std::string>> keys;
    while (query.Step())
        keys.emplace_back(query.Column(0).ToText().value_or(""), query.Column(1).ToText().value_or(""));
    if (keys.size() == 1 && keys.front().second == "INTEGER") return keys.front().first;
    return std::nullopt;
}

// The columns of the table's unique keys and indexes.
std::vector<std::string> KeyColumns(server::SqliteFile& file, const std::string& table) {
    Query query(file,
                "SELECT DISTINCT ii.name FROM pragma_index_list(?) AS il, pragma_index_info(il.name) AS ii "
                "WHERE il.\"unique\" = 1 AND ii.name IS NOT NULL",
                {SqlValue::Text(table)});
    return Texts(query);
}

// The other tables with a foreign key to this one: a #table's are #tables too.
std::vector<std::string> ReferencingTables(Session& session, const std::string& table) {
    Query temporary(session.Sqlite(), "SELECT 1 FROM temp.sqlite_schema WHERE type = 'table' AND name = ?",
                    {SqlValue::Text(table)});
    if (!temporary.Step()) return TableCatalog(session).ReferencingTables(table);
    Query query(
        session.Sqlite(),
        "SELECT m.name FROM temp.sqlite_schema AS m WHERE m.type = 'table' AND m.name <> ?1 COLLATE NOCASE "
        "AND EXISTS (SELECT 1 FROM pragma_foreign_key_list(m.name, 'temp') AS f WHERE f.\"table\" = ?1 COLLATE NOCASE)",
        {SqlValue::Text(table)});
    return Texts(query);
}

// A foreign key that takes part in the statement, and the table that holds it.
struct Reference {
    ConstraintInfo key;
    std::string table;
};

// Resets a setting of the connection when the run ends, however it ends.
struct Setting {
    sqlite3* db;
    const char* reset;
    ~Setting() { server::RunSqliteScriptQuietly(db, reset); }
};

errors::ServerError Conflict(Session& session, const std::string& kind, const Reference& reference,
                             const std::string& table, const std::vector<std::string>& columns) {
    return errors::UpdateConflict(kind, MessageText(reference.key.name), MessageText(session.Database().Name()),
                                  MessageText(table),
                                  columns.size() == 1 ? ", column '" + MessageText(columns.front()) + "'" : "");
}

// "c.a IS NOT NULL AND ...": a key with a NULL in it refers to no row.
std::string Complete(const std::vector<std::string>& columns) {
    std::string sql;
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql += (i ? " AND c." : "c.") + QuoteName(columns[i]) + " IS NOT NULL";
    return sql;
}

// "p.x = c.a AND ...": the parent's column on the left, so that its collation compares.
std::string Matches(const ConstraintInfo& key) {
    std::string sql;
    for (std::size_t i = 0; i < key.columns.size(); ++i)
        sql += (i ? " AND p." : "p.") + QuoteName(key.refColumns[i]) + " = c." + QuoteName(key.columns[i]);
    return sql;
}

bool Found(Session& session, const std::string& sql) {
    Query query(session.Sqlite(), sql);
    return query.Step();
}

}  // namespace

bool IsDuplicateKey(const engine::EngineError& error) {
    return error.nativeError() == 2627 || error.nativeError() == 2601;
}

long long UpdateKeysSetWise(Session& session, const KeyUpdate& update, const engine::EngineError& refused) {
    server::SqliteFile& file = session.Sqlite();
    sqlite3* db = session.Db();
    const std::string& table = update.table;
    const std::string quoted = QuoteName(table);
    // an identity column changed is the rowid changed: the refusal stands
    if (const auto rowid = RowidColumn(file, table); rowid && Mentions(update.columns, *rowid)) throw refused;
    // a table made while another statement steps would stop it
    if (update.nested) throw errors::NotSupported("An UPDATE that moves key values between rows inside a function");

    TableCatalog catalog(session);
    std::vector<Reference> parents;  // the table's own keys on changed columns: the rows they name must be there
    for (const auto& c : catalog.Load(table).constraints)
        if (c.kind == ConstraintKind::ForeignKey && Meets(c.columns, update.columns)) parents.push_back({c, table});
    std::vector<Reference> children;  // keys on changed columns of the table: no row of theirs may lose its row
    std::vector<std::string> referencing = ReferencingTables(session, table);
    referencing.push_back(table);
    for (const auto& other : referencing)
        for (const auto& c : catalog.Load(other).constraints) {
            if (c.kind != ConstraintKind::ForeignKey || !server::NamesEqual(c.refTable, table) ||
                !Meets(c.refColumns, update.columns))
                continue;
            // the server would carry the action out for each row; the passes would not
            if (c.actions.find("ON UPDATE") != std::string::npos)
                throw errors::NotSupported("An UPDATE that moves key values between rows of table '" +
                                           MessageText(table) + "', which the FOREIGN KEY constraint '" +
                                           MessageText(c.name) + "' follows with an ON UPDATE action,");
            children.push_back({c, other});
        }
    std::vector<std::string> kept;  // the old values of the columns the children refer to
    for (const auto& child : children)
        for (const auto& column : child.key.refColumns)
            if (!Mentions(kept, column)) kept.push_back(column);
    std::vector<std::string> placeholders;  // the changed columns of unique keys and indexes
    const std::vector<std::string> keyColumns = KeyColumns(file, table);
    for (const auto& column : update.columns)
        if (Mentions(keyColumns, column) && !Mentions(placeholders, column)) placeholders.push_back(column);

    std::string declared = "\"$rid\" INTEGER PRIMARY KEY", fill = "c.\"$rid\"";
    for (std::size_t i = 0; i < update.columns.size(); ++i) {
        declared += ", " + Slot("$v", i);
        fill += ", c." + Slot("$v", i);
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        declared += ", " + Slot("$o", i);
        fill += ", (SELECT t." + QuoteName(kept[i]) + " FROM " + quoted + " AS t WHERE t.rowid = c.\"$rid\")";
    }
    // made before the savepoint: rolling back a table made within it would stop other statements
    ExecSql(db, "DROP TABLE IF EXISTS " + kRows);
    ExecSql(db, "CREATE TEMP TABLE \"$dbu_key_rows\" (" + declared + ")");
    const Setting scratch{db, "DROP TABLE IF EXISTS temp.\"$dbu_key_rows\""};
    // outside a transaction SQLite's foreign keys are off meanwhile, inside one deferred:
    // either way the checks below are the statement's
    TableChange change(session);
    // the first row of the sources for each target row, as the one-pass UPDATE ... FROM takes it
    Query(file,
          "WITH \"$dbu_changes\" AS MATERIALIZED (" + update.select + ") INSERT OR IGNORE INTO " + kRows + " SELECT " +
              fill + " FROM \"$dbu_changes\" AS c",
          update.binds)
        .Run();
    ExecSql(db, "PRAGMA defer_foreign_keys = ON");
    // off again before the savepoint ends: that also forgets what the passes left unresolved
    const Setting deferred{db, "PRAGMA defer_foreign_keys = OFF"};
    const std::string chosen = " WHERE rowid IN (SELECT \"$rid\" FROM " + kRows + ")";
    if (!placeholders.empty()) {
        // a blob of our own per row: equal to no value a column holds, nor to another row's
        std::string sql = "UPDATE " + quoted + " SET ";
        for (std::size_t i = 0; i < placeholders.size(); ++i)
            sql += (i ? ", " : "") + QuoteName(placeholders[i]) + " = CAST(X'00DB4B4559' || rowid AS BLOB)";
        ExecSql(db, "PRAGMA ignore_check_constraints = ON");
        const Setting checks{db, "PRAGMA ignore_check_constraints = OFF"};
        try {
            ExecSql(db, sql + chosen);
        } catch (const engine::EngineError&) {
            throw errors::NotSupported("An UPDATE that moves key values between rows of table '" + MessageText(table) +
                                       "'");
        }
    }
    std::string sql = "UPDATE " + quoted + " SET ";
    for (std::size_t i = 0; i < update.columns.size(); ++i)
        sql += (i ? ", " : "") + QuoteName(update.columns[i]) + " = (SELECT " + Slot("$v", i) + " FROM " + kRows +
               " WHERE \"$rid\" = " + quoted + ".rowid)";
    Query(file, sql + chosen).Run();
    const long long changed = sqlite3_changes(db);

    // the foreign keys as the server checks them, once the statement is through
    for (const auto& parent : parents) {
        const ConstraintInfo& key = parent.key;
        if (Found(session, "SELECT 1 FROM " + quoted + " AS c WHERE c.rowid IN (SELECT \"$rid\" FROM " + kRows +
                               ") AND " + Complete(key.columns) + " AND NOT EXISTS (SELECT 1 FROM " +
                               QuoteName(key.refTable) + " AS p WHERE " + Matches(key) + ") LIMIT 1"))
            throw Conflict(session, "FOREIGN KEY", parent, key.refTable, key.refColumns);
    }
    for (const auto& child : children) {
        // an old key no row holds now, that a child row still names: from the statement's rows,
        // which the table's key index finds, rather than from every child row
        const ConstraintInfo& key = child.key;
        std::string gone, named;
        for (std::size_t i = 0; i < key.columns.size(); ++i) {
            const std::string old = "o." + Slot("$o", IndexOf(kept, key.refColumns[i]));
            gone += (i ? " AND p." : "p.") + QuoteName(key.refColumns[i]) + " = " + old;
            named += (i ? " AND c." : "c.") + QuoteName(key.columns[i]) + " = " + old;
        }
        if (Found(session, "SELECT 1 FROM " + kRows + " AS o WHERE NOT EXISTS (SELECT 1 FROM " + quoted +
                               " AS p WHERE " + gone + ") AND EXISTS (SELECT 1 FROM " + QuoteName(child.table) +
                               " AS c WHERE " + named + ") LIMIT 1"))
            throw Conflict(session, "REFERENCE", child, child.table, key.columns);
    }
    ExecSql(db, "PRAGMA defer_foreign_keys = OFF");
    change.Commit();
    return changed;
}

}  // namespace sqlstore::local::tsql
