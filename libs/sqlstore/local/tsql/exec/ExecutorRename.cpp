/*
 * Renames in two places that have to agree: the SQLite schema and the catalog that keeps the T-SQL
 * names. Rename sorts out the arguments, has the T-SQL parser split the old name, checks that the
 * target exists and the new name is free, and only then changes anything. Columns, plain indexes
 * and tables are altered in a SqliteTransaction opened here, while keys and other constraints go
 * through TableCatalog::Rebuild with a callback that updates their names. One TableChange spans
 * all the branches and is committed after them, so an error in a branch leaves before that commit.
 */
#include <sqlite3.h>

#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/server/SqliteFile.h"
#include "libs/sqlstore/local/tsql/exec/Executor.h"
#include "libs/sqlstore/local/tsql/syntax/Parser.h"
#include "libs/sqlstore/local/tsql/catalog/Query.h"
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"
#include "libs/sqlstore/local/tsql/catalog/TableCatalog.h"
#include "libs/sqlstore/local/tsql/types/TextCase.h"

// sp_rename of tables (and other objects), constraints, columns and indexes.
namespace sqlstore::local::tsql {

namespace {

// Being noreturn lets ParseObjectName and the tableOf lambda end with this call where a return
// value would otherwise be due.
[[noreturn]] void Ambiguous(const std::string& type) {
    throw errors::RenameAmbiguous(type);
}

[[noreturn]] void InUse(const std::string& name, const std::string& type) {
    throw errors::RenameDuplicate(name, type);
}

// 'dbo.T.col', '[T].[col]': the parts of a name as T-SQL writes it.
Name ParseObjectName(const std::string& text, const std::string& type) {
    // Used as the only item of a SELECT, the text is split by the parser's own rules for dots and
    // brackets. It is parsed but never run.
    try {
        // Held in a named string because it must outlive the parser that points into it.
        const std::string query = "SELECT " + text;  // the parser reads it in place
        Parser parser(query);
        auto statements = parser.ParseBatch();
        // Just one statement with one unaliased column reference and no FROM counts as a name.
        // 'dbo.T.col' passes with three parts; 'T.a, T.b', 'T.a x' and '1 + 2' all fall through to
        // Ambiguous.
        if (statements.size() == 1 && statements[0]->kind == StmtKind::Select) {
            const auto& select = *static_cast<const SelectStmt&>(*statements[0]).select;
            if (select.cores.size() == 1 && select.cores[0].items.size() == 1 && select.cores[0].from.empty() &&
                !select.cores[0].items[0].hasAlias && select.cores[0].items[0].expr->kind == ExprKind::Column)
                return select.cores[0].items[0].expr->name;
        }
    } catch (const engine::EngineError&) {
    }
    // Syntax errors land here too, since the handler above swallows them, so a malformed name gets
    // the same error as an unsuitable one.
    Ambiguous(type);
}

// An index's CREATE INDEX text under another SQLite name.
std::string RenamedIndexSql(const IndexInfo& index, const std::string& sqliteName) {
    // Only the first match is replaced, and in CREATE INDEX the index's own name stands before the
    // table and columns. The rest of the definition is carried over as it was.
    std::string sql = index.sql;
    const std::string old = QuoteName(index.sqliteName);
    const auto at = sql.find(old);
    if (at != std::string::npos) sql.replace(at, old.size(), QuoteName(sqliteName));
    return sql;
}

}  // namespace

void Executor::Rename(const ExecStmt& stmt, const std::string&, const std::vector<SqlValue>& args) {
    // by position or by name
    std::optional<std::string> objname, newname, objtype;
    // The order matters: an entry's index is also its slot, so it serves positional and named
    // arguments alike.
    static const char* kParameters[] = {"@objname", "@newname", "@objtype"};
    for (std::size_t i = 0; i < stmt.args.size() && i < args.size(); ++i) {
        std::size_t slot = i;
        if (!stmt.args[i].parameter.empty()) {
            // 3 stands for "no match". For a first argument written @newname = 'b', the slot goes
            // from 0 to 3 and then to 1; a slot still at 3 after the loop means an unknown
            // parameter.
            slot = 3;
            for (std::size_t k = 0; k < 3; ++k)
                if (server::NamesEqual(stmt.args[i].parameter, kParameters[k])) slot = k;
            if (slot == 3) throw errors::TooManyArguments("sp_rename");
        }
        auto& target = slot == 0 ? objname : slot == 1 ? newname : objtype;
        if (slot < 3) target = args[i].ToText();
    }
    // An empty string counts as missing. When both are missing, the error names @objname.
    if (!objname || !newname || objname->empty() || newname->empty())
        throw errors::ParameterMissing("sp_rename", !objname || objname->empty() ? "@objname" : "@newname");
    // Upper-casing makes 'column' and 'COLUMN' choose the same branch; without @objtype the name
    // is looked up as an object.
    const std::string type = objtype ? Upper(*objtype) : std::string("OBJECT");
    RequireDdl();
    // The new name is one identifier taken as it stands. It does not pass through ParseObjectName,
    // so dots or brackets in it are not read as syntax.
    const std::string& to = *newname;
    server::CheckName(to, "object");
    TableCatalog catalog(m_session);
    TableChange change(m_session);
    auto& objects = m_session.Database().Objects();
    sqlite3* db = m_session.Db();
    // 'T.part', 'dbo.T.part': the existing table the column or index belongs to
    const auto tableOf = [&](const Name& name) {
        // The last part is the column or index and the rest names the table: 'dbo.T.col' leaves
        // dbo.T. A single part leaves no table to look in, so it is refused.
        if (name.parts.size() < 2) Ambiguous(type);
        Name tableName;
        tableName.parts.assign(name.parts.begin(), name.parts.end() - 1);
        try {
            return ExistingTable(tableName);
        } catch (const engine::EngineError&) {
            Ambiguous(type);
        }
    };
    if (type == "COLUMN") {
        const Name name = ParseObjectName(*objname, type);
        const std::string table = tableOf(name);
        const TableModel model = catalog.Load(table);
        const TableColumn* column = model.Column(name.object());
        if (!column) Ambiguous(type);
        // Comparing pointers keeps the column from clashing with itself when the new name resolves
        // to the very column being renamed.
        if (const TableColumn* taken = model.Column(to); taken && taken != column) InUse(to, "COLUMN");
        server::SqliteTransaction transaction(m_session.Sqlite());
        // SQLite carries the new column name into the indexes that use it. The catalog's own
        // record is changed before the commit, so the two move together.
        ExecSql(db, "ALTER TABLE " + QuoteName(table) + " RENAME COLUMN " + QuoteName(column->name) + " TO " +
                        QuoteName(to));
        catalog.RenameColumn(table, column->name, to);
        transaction.commit();
    } else if (type == "INDEX") {
        const Name name = ParseObjectName(*objname, type);
        const std::string table = tableOf(name);
        TableModel model = catalog.Load(table);
        const auto index = catalog.FindIndex(table, name.object());
        // Points into model.constraints, so that setting the name through it changes the model
        // later given to Rebuild.
        ConstraintInfo* key = nullptr;
        for (auto& c : model.constraints)
            if ((c.kind == ConstraintKind::PrimaryKey || c.kind == ConstraintKind::Unique) &&
                server::NamesEqual(c.name, name.object()))
                key = &c;
        if (!index && !key) Ambiguous(type);
        if (catalog.FindIndex(table, to) || model.Find(to)) InUse(to, "INDEX");
        // A constraint's name is also an object name in dbo, so it must be free across the schema;
        // a plain index name is checked against its own table only.
        if (key) {
            // the index of a key: the constraint is renamed with it
            if (objects.Find("dbo", to)) InUse(to, "OBJECT");
            // Copied before the overwrite, because the callback still has to find the object under
            // its old name.
            const std::string old = key->name;
            key->name = to;
            std::vector<std::string> copy;
            for (const auto& column : model.columns) copy.push_back(QuoteName(column.name));
            // SQLite's ALTER TABLE cannot rename a constraint, so the table is rebuilt from the
            // changed model. The constraint row is found by object id, which stays the same while
            // the name changes.
            catalog.Rebuild(model, copy, false, false, [&] {
                objects.Rename("dbo", old, to);
                Query(m_session.Sqlite(), "UPDATE \"$dbu_constraints\" SET name = ? WHERE object_id = ?",
                      {SqlValue::Text(to), SqlValue::Int(key->objectId)})
                    .Run();
            });
        } else {
            IndexInfo renamed = *index;
            renamed.name = to;
            // SQLite index names share one namespace per database, so the table prefix keeps T1.ix
            // and T2.ix apart.
            renamed.sqliteName = table + "." + to;
            server::SqliteTransaction transaction(m_session.Sqlite());
            // SQLite has no statement that renames an index, so it is dropped and created again
            // from the definition already read into memory.
            ExecSql(db, "DROP INDEX " + QuoteName(index->sqliteName));
            ExecSql(db, RenamedIndexSql(*index, renamed.sqliteName));
            catalog.ForgetIndex(table, index->name);
            catalog.RecordIndex(renamed);
            catalog.SyncNullKeys(table);
            transaction.commit();
        }
    } else if (type == "OBJECT") {
        const Name name = ParseObjectName(*objname, type);
        // A third part is accepted only if it names the current database.
        if (name.parts.size() > 3 ||
            (name.parts.size() == 3 && !server::NamesEqual(name.database(), m_session.Database().Name())))
            Ambiguous(type);
        const std::string schema = name.schema().empty() ? "dbo" : name.schema();
        const auto object = objects.Find(schema, name.object());
        if (!object) Ambiguous(type);
        // Finding the same object id under the new name means the object met itself, which is no
        // clash.
        if (const auto taken = objects.Find(schema, to); taken && taken->objectId != object->objectId)
            InUse(to, "OBJECT");
        if (object->type == server::ObjectType::UserTable) {
            const std::string table = ExistingTable(name);
            server::SqliteTransaction transaction(m_session.Sqlite());
            ExecSql(db, "ALTER TABLE " + QuoteName(table) + " RENAME TO " + QuoteName(to));
            // Asked for by the new table name, since the ALTER has already run. SQLite updates the
            // table name in index definitions but not the index names, so old.ix is rebuilt as
            // new.ix.
            for (const auto& index : catalog.Indexes(to)) {
                // after the rename the index is still called "old.ix"
                const std::string sqliteName = to + "." + index.name;
                ExecSql(db, "DROP INDEX " + QuoteName(index.sqliteName));
                ExecSql(db, RenamedIndexSql(index, sqliteName));
            }
            // The session remembers the IDENTITY_INSERT table by name, so the setting has to
            // follow the rename.
            if (m_session.options.identityInsertTable == table) m_session.options.identityInsertTable = to;
            objects.Rename(schema, object->name, to);
            catalog.RenameTable(table, to);
            catalog.SyncNullKeys(to);
            transaction.commit();
        } else if (object->type == server::ObjectType::PrimaryKey || object->type == server::ObjectType::UniqueKey ||
                   object->type == server::ObjectType::ForeignKey || object->type == server::ObjectType::Check ||
                   object->type == server::ObjectType::Default) {
            const std::string table = object->parentObject;
            TableModel model = catalog.Load(table);
            ConstraintInfo* c = nullptr;
            for (auto& each : model.constraints)
                if (server::NamesEqual(each.name, object->name)) c = &each;
            if (!c) Ambiguous(type);
            const std::string old = c->name;
            c->name = to;
            std::vector<std::string> copy;
            for (const auto& column : model.columns) copy.push_back(QuoteName(column.name));
            bool unchecked = false;
            // One CHECK constraint marked notTrusted is enough to make this true: stored rows may
            // not satisfy it, and Rebuild is told so.
            for (const auto& each : model.constraints)
                unchecked = unchecked || (each.kind == ConstraintKind::Check && each.notTrusted);
            const std::int64_t id = c->objectId;
            catalog.Rebuild(model, copy, unchecked, false, [&] {
                objects.Rename("dbo", old, to);
                Query(m_session.Sqlite(), "UPDATE \"$dbu_constraints\" SET name = ? WHERE object_id = ?",
                      {SqlValue::Text(to), SqlValue::Int(id)})
                    .Run();
            });
        } else {
            // procedures, functions, views: the catalog name changes, the stored text does not (as on SQL Server)
            objects.Rename(schema, object->name, to);
        }
    } else {
        // objtype is set here, because a missing one gives OBJECT, which has its own branch. The
        // message keeps the caller's spelling.
        throw errors::NotSupported("sp_rename with @objtype '" + *objtype + "'");
    }
    change.Commit();
    Message("Caution: Changing any part of an object name could break scripts and stored procedures.");
}

}  // namespace sqlstore::local::tsql
