/*
 * Turns parsed table definitions into a TableModel and applies it to SQLite and to the catalog.
 * CreateTable models the columns first and the constraints after them, checks the whole, then runs
 * the CREATE and registers the names. AlterTable goes through its drops, additions and column
 * change in that order, and each step loads the model afresh to see what the one before it did.
 * Apart from adding plain nullable columns, a change edits the model and lists one source
 * expression per column, and the catalog's Rebuild makes the table from the two. The checks come
 * before Rebuild, so a refused change has copied nothing.
 */
#include <optional>
#include <sqlite3.h>

#include <algorithm>
#include <functional>

#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/server/SqliteFile.h"
#include "libs/sqlstore/local/tsql/catalog/CatalogViews.h"
#include "libs/sqlstore/local/tsql/types/ColumnValue.h"
#include "libs/sqlstore/local/tsql/exec/Executor.h"
#include "libs/sqlstore/local/tsql/catalog/Query.h"
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"
#include "libs/sqlstore/local/tsql/catalog/TableCatalog.h"
#include "libs/sqlstore/local/tsql/types/TextCase.h"

// CREATE TABLE and ALTER TABLE: the table's structure in SQLite, its constraints' names and
// kinds in the catalog, changes made by rebuilding the table.
namespace sqlstore::local::tsql {

namespace {

// "Could not create constraint or index. See previous errors." follows these on SQL Server.
[[noreturn]] void FailConstraint(const errors::ServerError& error) {
    // Marked noreturn because callers depend on it: ModelConstraint uses a pointer straight after
    // a null test whose last branch ends here.
    throw error;
}

// Adds the columns an expression reads to the list, each once. Names already in the list count as
// known, so a caller may pass one that is partly filled. For b > 0 AND a < b the result is b, a.
void CollectColumns(const Expr& root, std::vector<std::string>& columns) {
    // in the order written, without recursion (a chain of terms is as deep as it is long)
    std::vector<const Expr*> pending{&root};
    while (!pending.empty()) {
        const Expr& expr = *pending.back();
        pending.pop_back();
        if (expr.kind == ExprKind::Column) {
            bool known = false;
            for (const auto& c : columns) known = known || server::NamesEqual(c, expr.name.object());
            if (!known) columns.push_back(expr.name.object());
        }
        // Pushed from last to first, so that the first argument is on top of the stack and is
        // taken next.
        for (auto arg = expr.args.rbegin(); arg != expr.args.rend(); ++arg)
            if (*arg) pending.push_back(arg->get());
    }
}

// Compares with NamesEqual, as identifiers are compared throughout, and not byte for byte.
bool Mentions(const std::vector<std::string>& names, const std::string& name) {
    for (const auto& n : names)
        if (server::NamesEqual(n, name)) return true;
    return false;
}

// The type's name and length as ColumnInfo has them, for the store conversion.
ColumnInfo InfoOf(const TableColumn& column) {
    // The last argument says whether nulls are allowed, the opposite of notNull. The type is put
    // in lower case because AlterColumn compares the resulting dataType with a lower-case name.
    return DeclaredColumn(column.name, Lower(column.declared), !column.notNull);
}

}  // namespace

// Throws for a column this engine cannot hold, so callers run it before they change the table.
TableColumn Executor::ModelColumn(const ColumnDef& column) {
    CheckDataType(column.type, column.name);
    TableColumn result;
    result.name = column.name;
    if (column.identity) {
        const TypeFamily family = FamilyOf(column.type.name);
        if (family != TypeFamily::Integer && family != TypeFamily::Exact) throw errors::IdentityColumnType(column.name);
        if (column.identityStep != 1) throw errors::NotSupported("An IDENTITY increment other than 1");
        result.identity = true;
        result.notNull = true;
        // Whatever integer or exact type was written, SQLite's AUTOINCREMENT accepts only a column
        // declared INTEGER. The return skips the lines below, so an identity column is not null
        // even if it was written without NOT NULL.
        result.declared = "INTEGER";
        return result;
    }
    result.declared = DeclaredType(column.type);
    result.textual = IsCharacterType(column.type.name);
    // nullable has three states. Left out, it is neither true nor false, and the column allows
    // nulls unless it is declared as the primary key.
    result.notNull = column.nullable == false || column.primaryKey;
    return result;
}

// Returns the condition as SQLite text and adds the columns it reads to the list.
std::string Executor::CheckCondition(const Expr& check, std::vector<std::string>& columns) {
    SqliteTranslator translator(*this);
    std::string sql = translator.Expression(check);
    // The condition becomes part of the table's definition, where SQLite allows neither a subquery
    // nor a bound parameter. Both are known only once the expression has been translated.
    if (translator.ReadsUserTables()) throw errors::SubqueryNotAllowed();
    if (!translator.Binds().empty()) throw errors::VariableInTableDefinition();
    CollectColumns(check, columns);
    return sql;
}

// Appends to out and leaves what is there alone. The model must already hold the column, since a
// REFERENCES clause is looked up in it. CreateTable passes the model's own list as out, while
// AlterAdd passes a separate one to check before anything joins the model.
void Executor::ColumnConstraints(const ColumnDef& column, const TableModel& model, std::vector<ConstraintInfo>& out) {
    const std::string& table = model.name;
    // A name given by the user is kept; otherwise one is generated from the kind, the table and
    // the column.
    auto named = [&](const std::string& given, ConstraintKind kind) {
        return given.empty() ? GeneratedConstraintName(kind, table, column.name) : given;
    };
    if (column.primaryKey) {
        ConstraintInfo c;
        c.kind = ConstraintKind::PrimaryKey;
        c.name = named(column.primaryKeyName, c.kind);
        c.columns = {column.name};
        // A primary key is clustered unless it says NONCLUSTERED. A unique constraint, below, is
        // clustered only when it says so.
        c.clustered = !column.primaryKeyNonclustered;
        out.push_back(std::move(c));
    }
    if (column.unique) {
        ConstraintInfo c;
        c.kind = ConstraintKind::Unique;
        c.name = named(column.uniqueName, c.kind);
        c.columns = {column.name};
        c.clustered = column.uniqueClustered;
        out.push_back(std::move(c));
    }
    if (column.defaultValue) {
        ConstraintInfo c;
        c.kind = ConstraintKind::Default;
        c.name = named(column.defaultName, c.kind);
        c.columns = {column.name};
        c.sql = DefaultSql(*column.defaultValue);
        // c.sql is what SQLite runs and c.definition is the text as written, in parentheses:
        // DEFAULT 5 is kept as (5).
        c.definition = "(" + column.defaultText + ")";
        out.push_back(std::move(c));
    }
    if (column.references) {
        // Rewritten as a table constraint with one column, so that ModelConstraint does all checks
        // of a foreign key for both forms.
        TableConstraint reference;
        reference.name = column.referencesName;
        reference.kind = TableConstraint::Kind::ForeignKey;
        reference.columns = {column.name};
        reference.references = *column.references;
        reference.referencesColumns = column.referencesColumns;
        reference.referentialActions = column.referentialActions;
        out.push_back(ModelConstraint(reference, model));
    }
    for (const auto& check : column.checks) {
        ConstraintInfo c;
        c.kind = ConstraintKind::Check;
        c.name = named(check.name, c.kind);
        c.columns = {column.name};
        // Collected apart from c.columns, which stays the column itself. A check written on a
        // column may read that column alone: CHECK (a > 0) on a passes, CHECK (a > b) on a throws.
        std::vector<std::string> read;
        c.sql = CheckCondition(*check.expr, read);
        for (const auto& other : read)
            if (!server::NamesEqual(other, column.name)) throw errors::CheckReferencesOtherColumn(column.name, table);
        c.definition = check.text;
        out.push_back(std::move(c));
    }
}

// Resolves a constraint against the model and throws if it does not fit. The model is only read;
// the caller decides when to add the result.
ConstraintInfo Executor::ModelConstraint(const TableConstraint& constraint, const TableModel& model) {
    const std::string& table = model.name;
    ConstraintInfo c;
    switch (constraint.kind) {
        case TableConstraint::Kind::PrimaryKey:
            c.kind = ConstraintKind::PrimaryKey;
            c.clustered = !constraint.nonclustered;
            break;
        case TableConstraint::Kind::Unique:
            c.kind = ConstraintKind::Unique;
            c.clustered = constraint.clustered;
            break;
        case TableConstraint::Kind::ForeignKey:
            c.kind = ConstraintKind::ForeignKey;
            break;
        case TableConstraint::Kind::Check:
            c.kind = ConstraintKind::Check;
            break;
        case TableConstraint::Kind::Default:
            c.kind = ConstraintKind::Default;
            break;
    }
    c.columns = constraint.columns;
    if (c.kind == ConstraintKind::Check) {
        // A check names no columns of its own, so those found in its expression are added to
        // c.columns. The steps below then find out whether they exist.
        c.sql = CheckCondition(*constraint.check, c.columns);
        c.definition = constraint.checkText;
    } else if (c.kind == ConstraintKind::Default) {
        c.sql = DefaultSql(*constraint.check);
        c.definition = "(" + constraint.checkText + ")";
    }
    // Follows the columns, as a generated name is made with the first of them. A check that reads
    // no column gets an empty column name.
    c.name = constraint.name.empty()
                 ? GeneratedConstraintName(c.kind, table, c.columns.empty() ? std::string() : c.columns[0])
                 : constraint.name;
    // Each name is replaced by the table's own spelling, so ID becomes Id if the column was
    // created as Id. The error for a missing column depends on the kind of constraint.
    for (auto& column : c.columns) {
        const TableColumn* found = model.Column(column);
        if (!found) {
            if (c.kind == ConstraintKind::ForeignKey)
                FailConstraint(errors::ForeignKeyInvalidColumn(c.name, column, table));
            if (c.kind == ConstraintKind::Check) throw errors::ColumnNotInTable(column);
            if (c.kind == ConstraintKind::Default) FailConstraint(errors::DefaultOnInvalidColumn(column, table));
            FailConstraint(errors::ColumnNotInTarget(column));
        }
        column = found->name;
    }
    if (c.kind == ConstraintKind::ForeignKey) {
        // A table may refer to itself before it exists, as in CREATE TABLE, so a name without a
        // schema that equals the table's own is not looked up. The model in hand takes the place
        // of the one from the catalog.
        const bool self =
            constraint.references.parts.size() == 1 && server::NamesEqual(constraint.references.object(), table);
        if (!self) {
            try {
                // Whatever the lookup fails with is turned into the foreign key's own message,
                // which names the constraint.
                c.refTable = ExistingTable(constraint.references);
            } catch (const engine::EngineError&) {
                FailConstraint(errors::ForeignKeyInvalidTable(c.name, constraint.references.text()));
            }
        } else {
            c.refTable = table;
        }
        c.actions = constraint.referentialActions;
        const TableModel referenced = self ? model : TableCatalog(m_session).Load(c.refTable);
        // REFERENCES T without columns means T's primary key. If there is none, the list stays
        // empty and is refused below.
        if (constraint.referencesColumns.empty()) {
            if (const ConstraintInfo* key = referenced.PrimaryKey()) c.refColumns = key->columns;
        } else {
            c.refColumns = constraint.referencesColumns;
        }
        if (c.refColumns.empty()) FailConstraint(errors::ForeignKeyWithoutPrimaryKey(c.name, c.refTable));
        // Later code pairs columns with refColumns by position, so the two must be of equal
        // length.
        if (c.refColumns.size() != c.columns.size()) FailConstraint(errors::ForeignKeyColumnCount(table));
        // The referenced columns must together be a key of the other table. Equal count and
        // membership are what is compared, not order: (b, a) matches a key on (a, b), while (a)
        // alone does not.
        bool keyed = false;
        for (const auto& other : referenced.constraints)
            if ((other.kind == ConstraintKind::PrimaryKey || other.kind == ConstraintKind::Unique) &&
                other.columns.size() == c.refColumns.size()) {
                bool same = true;
                for (const auto& column : c.refColumns) same = same && Mentions(other.columns, column);
                keyed = keyed || same;
            }
        // A unique index serves as well as a constraint, but not one with a filter, which says
        // nothing about the rows it leaves out.
        for (const auto& index : TableCatalog(m_session).Indexes(c.refTable))
            if (index.unique && index.filter.empty() && index.columns.size() == c.refColumns.size()) {
                bool same = true;
                for (const auto& column : c.refColumns) same = same && Mentions(index.columns, column);
                keyed = keyed || same;
            }
        if (!keyed) FailConstraint(errors::ForeignKeyNoCandidateKey(c.refTable, c.name));
        for (auto& column : c.refColumns)
            if (const TableColumn* found = referenced.Column(column)) column = found->name;
    }
    return c;
}

// Builds the model completely before any SQL runs, so a definition that is refused has created
// nothing.
void Executor::CreateTable(const CreateTableStmt& stmt) {
    // a #table (or a table variable's) is the session's: no rights needed, nothing in the catalog
    const bool temporary = IsTemporary(stmt.table);
    if (!temporary) RequireDdl();
    SqliteTranslator translator(*this);
    translator.UserTable(stmt.table);
    const std::string name = stmt.table.object();
    // Temporary names are looked for among the session's tables and the others in the catalog, so
    // a table of one sort does not stand in the way of the other.
    if (temporary ? TemporaryExists(name) : m_session.Database().Objects().Find("dbo", name).has_value())
        throw errors::TableAlreadyExists(name);
    TableModel model;
    model.name = name;
    std::size_t identities = 0;
    // All columns are modelled before the first constraint, as a constraint may name a column
    // written after it.
    for (const auto& column : stmt.columns) {
        for (const auto& existing : model.columns)
            if (server::NamesEqual(existing.name, column.name)) throw errors::DuplicateColumnInTable(column.name, name);
        model.columns.push_back(ModelColumn(column));
        identities += column.identity ? 1 : 0;
    }
    if (identities > 1) throw errors::MultipleIdentityColumns(name);
    // Constraints on columns go in before those on the table, so a table-level foreign key to this
    // same table finds a primary key declared on a column.
    for (const auto& column : stmt.columns) ColumnConstraints(column, model, model.constraints);
    for (const auto& constraint : stmt.constraints) model.constraints.push_back(ModelConstraint(constraint, model));
    std::size_t keys = 0;
    for (const auto& c : model.constraints) {
        if (c.kind != ConstraintKind::PrimaryKey) continue;
        ++keys;
        // Columns of a table-level PRIMARY KEY become NOT NULL here, which ModelColumn could not
        // know. Only a column written with NULL is refused; one that says nothing is changed
        // silently.
        for (const auto& column : c.columns) {
            for (auto& own : model.columns) {
                if (!server::NamesEqual(own.name, column)) continue;
                for (const auto& def : stmt.columns)
                    if (server::NamesEqual(def.name, column) && def.nullable == true)
                        FailConstraint(errors::PrimaryKeyOnNullable(name));
                own.notNull = true;
            }
        }
    }
    if (keys > 1) FailConstraint(errors::MultiplePrimaryKeys(name));
    for (const auto& column : model.columns) {
        const ConstraintInfo* key = model.PrimaryKey();
        // In SQLite an AUTOINCREMENT column is itself the table's primary key. A key on any other
        // column, or on more than that one, would need a second.
        if (column.identity && key && !(key->columns.size() == 1 && server::NamesEqual(key->columns[0], column.name)))
            throw errors::NotSupported("An IDENTITY column beside another PRIMARY KEY");
    }
    // Constraints share one set of names with tables and other objects, so each is compared with
    // the earlier ones here, with the table and with the catalog. For a temporary table the
    // catalog is left out, as its names never go there.
    for (std::size_t i = 0; i < model.constraints.size(); ++i) {
        const std::string& constraint = model.constraints[i].name;
        for (std::size_t k = 0; k < i; ++k)
            if (server::NamesEqual(model.constraints[k].name, constraint))
                FailConstraint(errors::ObjectAlreadyExists(constraint));
        if (server::NamesEqual(constraint, name) ||
            (!temporary && m_session.Database().Objects().Find("dbo", constraint)))
            FailConstraint(errors::ObjectAlreadyExists(constraint));
    }
    // a function's table variable is made while the statement that called it steps: inside
    // that statement's own transaction, which a transaction of ours could not commit within
    std::optional<server::SqliteTransaction> transaction;
    if (!temporary || m_functionDepth == 0) transaction.emplace(m_session.Sqlite());
    std::string create = model.CreateSql(name);
    // The prefix replaced is 13 characters long, the last of them the space after TABLE.
    if (temporary && create.rfind("CREATE TABLE ", 0) == 0) create.replace(0, 13, "CREATE TEMP TABLE ");
    ExecSql(m_session.Db(), create);
    // sqlite_sequence holds the last value given out, so the seed less one is stored:
    // IDENTITY(100, 1) stores 99 and the first row gets 100. A seed of 1 is what SQLite does by
    // itself.
    for (const auto& column : stmt.columns)
        if (column.identity && column.identitySeed != 1)
            Query(m_session.Sqlite(),
                  std::string("INSERT INTO ") + (temporary ? "temp" : "main") +
                      ".sqlite_sequence (name, seq) VALUES (?, ?)",
                  {SqlValue::Text(name), SqlValue::Int(column.identitySeed - 1)})
                .Run();
    if (temporary) {
        // There is no transaction of our own inside a function's call, hence the test.
        if (transaction) transaction->commit();
        NoteTemporary(name);
        return;
    }
    // The catalog's entries are written before the commit, so that the table and its names become
    // lasting together.
    server::ProgrammableObject object;
    object.schema = "dbo";
    object.name = name;
    object.type = server::ObjectType::UserTable;
    m_session.Database().Objects().Create(object);
    TableCatalog catalog(m_session);
    catalog.RegisterAll(model);
    catalog.SyncNullKeys(name);
    transaction->commit();
}

// The table is resolved before the right is required, so a name that does not exist is reported as
// such to any user.
void Executor::AlterTable(const AlterTableStmt& stmt) {
    const std::string table = ExistingTable(stmt.table);
    RequireDdl();
    // Spans all the steps below. It is committed at the very end, so a statement whose second step
    // throws does not commit its first.
    TableChange change(m_session);
    if (!stmt.checkConstraints.empty()) {
        // Constraints here are always enabled: CHECK CONSTRAINT only has to name them.
        const TableModel model = TableCatalog(m_session).Load(table);
        for (const auto& name : stmt.checkConstraints) {
            // An asterisk stands for all constraints and needs no lookup. A primary key, unique or
            // default constraint is reported as not found, since only checks and foreign keys can
            // be switched on.
            const ConstraintInfo* c = name == "*" ? nullptr : model.Find(name);
            if (name != "*" && (!c || (c->kind != ConstraintKind::Check && c->kind != ConstraintKind::ForeignKey)))
                throw errors::ConstraintNotFound(name);
        }
        return;
    }
    // Each step reads the table again, so one that comes later builds on the result of the earlier
    // ones.
    for (const auto& drop : stmt.drops) AlterDrop(table, drop);
    if (!stmt.addColumns.empty() || !stmt.addConstraints.empty()) AlterAdd(table, stmt);
    if (stmt.alterColumn) AlterColumn(table, *stmt.alterColumn);
    change.Commit();
}

// Drops a constraint, or a column when drop.column is set. With IF EXISTS a missing name ends the
// call quietly.
void Executor::AlterDrop(const std::string& table, const AlterTableDrop& drop) {
    TableCatalog catalog(m_session);
    TableModel model = catalog.Load(table);
    std::vector<std::string> copy;
    if (!drop.column) {
        const ConstraintInfo* found = model.Find(drop.name);
        if (!found) {
            if (drop.ifExists) return;
            throw errors::NotAConstraint(drop.name);
        }
        // Copied, because found points into the list that is shortened below, while the callback
        // still needs the constraint.
        const ConstraintInfo dropped = *found;
        // A key may not go while a foreign key rests on it. The same columns in another order
        // count as the same key.
        if (dropped.kind == ConstraintKind::PrimaryKey || dropped.kind == ConstraintKind::Unique) {
            for (const auto& other : catalog.ReferencingTables(table)) {
                for (const auto& c : catalog.Load(other).constraints)
                    if (c.kind == ConstraintKind::ForeignKey && server::NamesEqual(c.refTable, table) &&
                        c.refColumns.size() == dropped.columns.size()) {
                        bool same = true;
                        for (const auto& column : c.refColumns) same = same && Mentions(dropped.columns, column);
                        if (same) throw errors::ConstraintReferenced(dropped.name, other, c.name);
                    }
            }
        }
        std::erase_if(model.constraints,
                      [&](const ConstraintInfo& c) { return server::NamesEqual(c.name, drop.name); });
        // One source expression for each column of the model, in the same order, as Rebuild pairs
        // them by position.
        for (const auto& column : model.columns) copy.push_back(QuoteName(column.name));
        // A constraint added WITH NOCHECK may have rows that break it, so Rebuild is told not to
        // expect the copied rows to satisfy everything.
        bool unchecked = false;
        for (const auto& c : model.constraints) unchecked = unchecked || c.notTrusted;
        catalog.Rebuild(model, copy, unchecked, false, [&] {
            // The dropped constraint is no longer in the model, so RegisterAll would not deal with
            // it; its name is taken out first.
            catalog.Unregister(dropped);
            catalog.RegisterAll(model);
        });
        return;
    }
    const TableColumn* column = model.Column(drop.name);
    if (!column) {
        if (drop.ifExists) return;
        throw errors::DropColumnMissing(drop.name, table);
    }
    // Copied for the same reason: column points into model.columns, from which it is erased below,
    // and the name is still used.
    const std::string name = column->name;
    auto dependent = [&](const std::string& what) { throw errors::DependsOnColumn(what, name); };
    // Nothing is dropped along with the column. A constraint on it, a foreign key from another
    // table or an index that merely includes it stops the statement, and the user has to remove
    // that first.
    for (const auto& c : model.constraints)
        if (Mentions(c.columns, name)) dependent("object '" + c.name + "'");
    for (const auto& other : catalog.ReferencingTables(table))
        for (const auto& c : catalog.Load(other).constraints)
            if (c.kind == ConstraintKind::ForeignKey && server::NamesEqual(c.refTable, table) &&
                Mentions(c.refColumns, name))
                dependent("object '" + c.name + "'");
    for (const auto& index : catalog.Indexes(table))
        if (Mentions(index.columns, name) || Mentions(index.included, name)) dependent("index '" + index.name + "'");
    // A table must keep at least one column, in SQLite too.
    if (model.columns.size() == 1) throw errors::DropOnlyColumn(name, table);
    std::erase_if(model.columns, [&](const TableColumn& c) { return server::NamesEqual(c.name, name); });
    for (const auto& c : model.columns) copy.push_back(QuoteName(c.name));
    bool unchecked = false;
    for (const auto& c : model.constraints) unchecked = unchecked || c.notTrusted;
    // No constraint has to be unregistered, since the checks above let none through that uses the
    // column.
    catalog.Rebuild(model, copy, unchecked, false, [&] { catalog.RegisterAll(model); });
}

// Adds columns and constraints in one go. The short way changes the table in place; the other
// tests the present rows against the new constraints and then rebuilds.
void Executor::AlterAdd(const std::string& table, const AlterTableStmt& stmt) {
    TableCatalog catalog(m_session);
    // Plain nullable columns need no rebuild: SQLite adds them with NULL in every row.
    bool plain = stmt.addConstraints.empty();
    for (const auto& column : stmt.addColumns)
        plain = plain && !column.identity && column.nullable != false && !column.primaryKey && !column.unique &&
                !column.defaultValue && !column.references && column.checks.empty();
    if (plain) {
        TableModel model = catalog.Load(table);
        std::vector<std::string> added;
        for (const auto& column : stmt.addColumns) {
            // The model is not changed in this loop, so names added by the same statement are kept
            // in a list of their own: ADD x INT, X INT must fail.
            if (model.Column(column.name) || std::find_if(added.begin(), added.end(), [&](const std::string& name) {
                                                 return server::NamesEqual(name, column.name);
                                             }) != added.end())
                throw errors::DuplicateColumnInTable(column.name, table);
            added.push_back(column.name);
        }
        server::SqliteTransaction transaction(m_session.Sqlite());
        for (const auto& column : stmt.addColumns) {
            const TableColumn next = ModelColumn(column);
            // Text columns get the collation clause here, because this statement is put together
            // without CreateSql.
            ExecSql(m_session.Db(), "ALTER TABLE " + QuoteName(table) + " ADD COLUMN " + QuoteName(next.name) + " " +
                                        next.declared + (next.textual ? TextCollationClause() : std::string()));
        }
        transaction.commit();
        return;
    }
    TableModel model = catalog.Load(table);
    const long long rows = catalog.RowCount(table);
    std::vector<std::string> copy;
    for (const auto& column : model.columns) copy.push_back(QuoteName(column.name));
    std::vector<ConstraintInfo> added;
    for (const auto& column : stmt.addColumns) {
        if (model.Column(column.name)) throw errors::DuplicateColumnInTable(column.name, table);
        if (column.identity) throw errors::NotSupported("Adding an IDENTITY column to an existing table");
        // Added before its constraints are modelled, as they look the column up in the model.
        model.columns.push_back(ModelColumn(column));
        // Marks where this column's constraints begin, so the search for a default below does not
        // pick up one from a column before it.
        const std::size_t first = added.size();
        ColumnConstraints(column, model, added);
        const ConstraintInfo* value = nullptr;
        for (std::size_t i = first; i < added.size(); ++i)
            if (added[i].kind == ConstraintKind::Default) value = &added[i];
        const bool notNull = model.columns.back().notNull;
        // A NOT NULL column without a default has no value for the rows already there. An empty
        // table has none to fill, so it is accepted.
        if (notNull && !value && rows > 0) throw errors::ColumnCannotBeAdded(column.name, table);
        // existing rows get the default only when the column needs a value or WITH VALUES asks for it
        copy.push_back(value && (notNull || column.withValues) ? "(" + value->sql + ")" : "NULL");
    }
    for (const auto& constraint : stmt.addConstraints) added.push_back(ModelConstraint(constraint, model));
    const bool nocheck = stmt.with == "NOCHECK";
    // the rows as they will be, new columns included: what the new constraints are checked on
    std::string rowsAfter = "(SELECT ";
    for (std::size_t i = 0; i < model.columns.size(); ++i)
        rowsAfter += (i ? ", " : "") + copy[i] + " AS " + QuoteName(model.columns[i].name);
    rowsAfter += " FROM " + QuoteName(table) + ")";
    bool foreignKeysUnchecked = false;
    // Each constraint joins the model at the end of its round, so the next one is compared with it
    // too. Two new primary keys, or two new constraints of one name, are caught in this way.
    for (auto& c : added) {
        for (const auto& existing : model.constraints)
            if (server::NamesEqual(existing.name, c.name)) FailConstraint(errors::ObjectAlreadyExists(c.name));
        if (m_session.Database().Objects().Find("dbo", c.name)) FailConstraint(errors::ObjectAlreadyExists(c.name));
        switch (c.kind) {
            case ConstraintKind::PrimaryKey:
            case ConstraintKind::Unique: {
                if (c.kind == ConstraintKind::PrimaryKey) {
                    if (model.PrimaryKey()) FailConstraint(errors::PrimaryKeyAlreadyDefined(table));
                    // Column cannot give null here, as ModelConstraint has already matched each
                    // name to the model.
                    for (const auto& column : c.columns)
                        if (!model.Column(column)->notNull) FailConstraint(errors::PrimaryKeyOnNullable(table));
                    for (const auto& column : model.columns)
                        if (column.identity &&
                            !(c.columns.size() == 1 && server::NamesEqual(c.columns[0], column.name)))
                            throw errors::NotSupported("An IDENTITY column beside another PRIMARY KEY");
                }
                // Without rows there can be no duplicates.
                if (rows == 0) break;
                const std::string list = QuotedList(c.columns);
                // GROUP BY puts nulls together, so two rows with NULL in a unique column count as
                // duplicates. SQL Server does the same, while SQLite's own unique indexes let them
                // pass.
                Query duplicate(m_session.Sqlite(), "SELECT " + list + " FROM " + rowsAfter + " GROUP BY " + list +
                                                        " HAVING count(*) > 1 LIMIT 1");
                if (duplicate.Step()) {
                    std::string value;
                    for (int i = 0; i < duplicate.ColumnCount(); ++i)
                        value += (i ? ", " : "") + duplicate.Column(i).ToText().value_or("<NULL>");
                    throw errors::UniqueIndexDuplicate(table, c.name, value);
                }
                break;
            }
            case ConstraintKind::ForeignKey: {
                // With NOCHECK the rows are not read. The constraint is marked, so later rebuilds
                // know that it may not hold.
                if (nocheck) {
                    c.notTrusted = true;
                    foreignKeysUnchecked = true;
                    break;
                }
                // Looks for one row whose key has no match in the referenced table. A row with a
                // null in any of the key's columns is left out, so (1, NULL) passes whatever the
                // other table holds.
                std::string sql = "SELECT 1 FROM " + rowsAfter + " AS c WHERE ";
                std::string match;
                for (std::size_t i = 0; i < c.columns.size(); ++i) {
                    sql += (i ? " AND " : "") + std::string("c.") + QuoteName(c.columns[i]) + " IS NOT NULL";
                    match += (i ? " AND " : "") + std::string("p.") + QuoteName(c.refColumns[i]) + " = c." +
                             QuoteName(c.columns[i]);
                }
                sql += " AND NOT EXISTS (SELECT 1 FROM " + QuoteName(c.refTable) + " AS p WHERE " + match + ") LIMIT 1";
                Query orphan(m_session.Sqlite(), sql);
                if (orphan.Step())
                    throw errors::AlterForeignKeyConflict(
                        c.name, m_session.Database().Name(), c.refTable,
                        c.refColumns.size() == 1 ? ", column '" + c.refColumns[0] + "'" : "");
                break;
            }
            case ConstraintKind::Check: {
                if (nocheck) {
                    c.notTrusted = true;
                    break;
                }
                // A condition that comes out as NULL stays NULL under NOT and is not selected.
                // CHECK (price > 0) therefore accepts a row without a price, as SQL's rule for
                // checks demands.
                Query failing(m_session.Sqlite(), "SELECT 1 FROM " + rowsAfter + " WHERE NOT (" + c.sql + ") LIMIT 1");
                if (failing.Step())
                    throw errors::AlterCheckConflict(c.name, m_session.Database().Name(), table,
                                                     c.columns.size() == 1 ? ", column '" + c.columns[0] + "'" : "");
                break;
            }
            case ConstraintKind::Default:
                // A column has at most one default. A default constraint names a single column, so
                // the first is the one to look at.
                if (model.DefaultFor(c.columns[0])) FailConstraint(errors::DefaultAlreadyBound());
                break;
        }
        model.constraints.push_back(c);
    }
    bool unchecked = false;
    // Counts checks alone, old ones included; foreign keys added without a check are reported to
    // Rebuild by a flag of their own.
    for (const auto& c : model.constraints) unchecked = unchecked || (c.kind == ConstraintKind::Check && c.notTrusted);
    catalog.Rebuild(model, copy, unchecked, foreignKeysUnchecked, [&] { catalog.RegisterAll(model); });
}

// Gives a column a new type and nullability. What depends on the column decides first whether that
// is allowed, then the rows are converted while the table is rebuilt.
void Executor::AlterColumn(const std::string& table, const ColumnDef& definition) {
    TableCatalog catalog(m_session);
    TableModel model = catalog.Load(table);
    const TableColumn* old = model.Column(definition.name);
    if (!old) throw errors::ColumnNotInTable(definition.name);
    if (old->identity) throw errors::NotSupported("ALTER TABLE ALTER COLUMN of an IDENTITY column");
    ColumnDef changed;
    // The name is taken from the table, so altering ID does not rename a column created as Id.
    // Nothing but the type and nullability comes from the statement.
    changed.name = old->name;
    changed.type = definition.type;
    // as on SQL Server, a column altered without NULL or NOT NULL allows nulls
    changed.nullable = definition.nullable.value_or(true);
    const TableColumn next = ModelColumn(changed);
    const ColumnInfo before = InfoOf(*old), after = InfoOf(next);
    // Compares the type's name without its length: varchar(50) and varchar(80) are the same type
    // here.
    const bool sameType = before.dataType == after.dataType;
    const TypeFamily family = FamilyOf(after.dataType);
    const bool variable = family == TypeFamily::VarText || after.dataType == "varbinary";
    // A maxLength of -1 counts as longer than any other. From 50 to 80 or from 50 to -1 is longer,
    // and so is an unchanged length; from -1 to 80 is not.
    const bool longer = after.maxLength == -1 || (before.maxLength != -1 && after.maxLength >= before.maxLength);
    // Refers into model.columns, whose element is overwritten below. That does no harm, as the new
    // column carries the same name.
    const std::string& name = old->name;
    auto dependent = [&](const std::string& what) { throw errors::DependsOnColumn(what, name); };
    for (const auto& c : model.constraints) {
        if (!Mentions(c.columns, name)) continue;
        // A default survives if the type stays, and a check or unique constraint if the type is
        // also of variable length. A primary or foreign key on the column stops any change.
        const bool allowed =
            (c.kind == ConstraintKind::Default && sameType) ||
            ((c.kind == ConstraintKind::Check || c.kind == ConstraintKind::Unique) && sameType && variable);
        if (!allowed) dependent("object '" + c.name + "'");
    }
    for (const auto& other : catalog.ReferencingTables(table))
        for (const auto& c : catalog.Load(other).constraints)
            if (c.kind == ConstraintKind::ForeignKey && server::NamesEqual(c.refTable, table) &&
                Mentions(c.refColumns, name))
                dependent("object '" + c.name + "'");
    // An index asks for more than a unique constraint: the length may not shrink either.
    for (const auto& index : catalog.Indexes(table))
        if ((Mentions(index.columns, name) || Mentions(index.included, name)) && !(sameType && variable && longer))
            dependent("index '" + index.name + "'");
    std::vector<std::string> copy;
    for (auto& column : model.columns) {
        if (server::NamesEqual(column.name, name)) {
            // The changed column is copied through the conversion used to store a value in the new
            // type, with the new length and nullability. The others are copied as they are.
            ColumnTarget target = StoreTarget(after, table, true);
            copy.push_back(StoreSql(target, QuoteName(name)));
            column = next;
        } else {
            copy.push_back(QuoteName(column.name));
        }
    }
    bool unchecked = false;
    // The checks kept may include one that was never tested on the rows, and copying must not fail
    // on it.
    for (const auto& c : model.constraints) unchecked = unchecked || (c.kind == ConstraintKind::Check && c.notTrusted);
    catalog.Rebuild(model, copy, unchecked, false, [&] { catalog.RegisterAll(model); });
}

// Returns the default as SQLite text after making sure that it reads nothing from a row, a table
// or a variable.
std::string Executor::DefaultSql(const Expr& value) {
    // a default is a constant expression: a name in it is a column, which the server refuses
    std::vector<const Expr*> pending{&value};
    while (!pending.empty()) {
        const Expr* expr = pending.back();
        pending.pop_back();
        // Tested before the translation, so that a name gets the message meant for defaults and
        // not one about an unknown column.
        if (expr->kind == ExprKind::Column) throw errors::ColumnNameInDefault(MessageText(expr->name.text()));
        for (const auto& arg : expr->args) pending.push_back(arg.get());
    }
    SqliteTranslator translator(*this);
    std::string sql = translator.Expression(value);
    // A variable shows up as a bound value and a subquery as a table read. Either would tie the
    // default to the moment it was created.
    if (!translator.Binds().empty() || translator.ReadsUserTables()) throw errors::DefaultNotConstant();
    return sql;
}

}  // namespace sqlstore::local::tsql
