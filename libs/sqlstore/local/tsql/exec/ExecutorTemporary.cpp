/*
 * Carries out the statements that live on SQLite temporary tables: SELECT INTO, dropping a #table,
 * declaring table variables, and a ROLLBACK that leaves table variables as they were. SELECT INTO
 * works out the new columns from the translated query, has CreateTable make the table, then runs
 * the same SQL again to fill it. A table variable is an entry in the top frame that maps its name
 * to a uniquely named temporary table. Rollback walks those entries in every frame, so a table
 * left out of them would lose its changes with the transaction.
 */
#include "libs/sqlstore/local/tsql/types/TextCase.h"
#include "libs/sqlstore/local/tsql/exec/Executor.h"

#include <sqlite3.h>

#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/tsql/bind/ExpressionTypes.h"
#include "libs/sqlstore/local/tsql/catalog/Query.h"
#include "libs/sqlstore/local/tsql/catalog/SqliteErrors.h"

namespace sqlstore::local::tsql {

namespace {

// A computed column's type from the value of the first row (int for none, as for NULL on the server).
DataType TypeFromValue(sqlite3_stmt* row, int column, bool hasRow) {
    if (!hasRow) return DataType{"int", {}, {}};
    switch (sqlite3_column_type(row, column)) {
        case SQLITE_INTEGER: {
            const auto value = sqlite3_column_int64(row, column);
            // The 32-bit range decides: 2147483647 gives int, 2147483648 gives bigint.
            return DataType{value >= -2147483648LL && value <= 2147483647LL ? "int" : "bigint", {}, {}};
        }
        case SQLITE_FLOAT:
            return DataType{"float", {}, {}};
        case SQLITE_TEXT:
            return DataType{"nvarchar", -1, {}};
        case SQLITE_BLOB:
            return DataType{"varbinary", -1, {}};
        default:
            return DataType{"int", {}, {}};
    }
}

}  // namespace

// Looks in the temp schema alone, so a permanent table of the same name does not count, and
// ignores the case of ASCII letters.
bool Executor::TemporaryExists(const std::string& name) {
    Query query(m_session.Sqlite(), "SELECT 1 FROM temp.sqlite_schema WHERE type = 'table' AND name = ? COLLATE NOCASE",
                {SqlValue::Text(name)});
    return query.Step();
}

void Executor::NoteTemporary(const std::string& name) {
    // made in a call or a dynamic batch: gone when that ends; in the batch itself: the session's
    if (m_frames.size() > 1) Top().temporaryTables.push_back(name);
}

// Existence is tested first, so a missing table either passes quietly under IF EXISTS or raises
// the server's error in place of SQLite's own.
void Executor::DropTemporary(const Name& name, bool ifExists) {
    if (!TemporaryExists(name.object())) {
        if (ifExists) return;
        throw errors::CannotDropMissing("table", name.text());
    }
    // The temp prefix keeps the drop from falling on a permanent table of the same name.
    ExecSql(m_session.Db(), "DROP TABLE temp." + QuoteName(name.object()));
}

void Executor::SelectInto(const SelectStmt& stmt) {
    const Select& select = *stmt.select;
    const Name& target = *select.cores.front().into;
    SqliteTranslator translator(*this);
    SelectOptions options;
    options.intoTable = true;
    const std::string sql = translator.SelectSql(select, options);
    Prepare(translator);

    // the new table's columns: as declared where the query reads a column, else from the values
    CreateTableStmt create;
    create.table = target;
    {
        // The block ends the life of this statement before the table is made; it serves only to
        // learn the columns.
        server::SqliteStatement compiled(m_session.Db(), sql, ThrowSqliteError);
        sqlite3_stmt* raw = compiled.handle();
        // SQLite numbers parameters from 1, so bind 0 goes to parameter 1.
        for (std::size_t i = 0; i < translator.Binds().size(); ++i)
            BindSqlValue(raw, static_cast<int>(i + 1), translator.Binds()[i]);
        // One step is enough: the first row, if there is one, supplies the values that
        // TypeFromValue looks at.
        const int rc = compiled.step() ? SQLITE_ROW : SQLITE_DONE;
        // an identity column selected as it is, once, from one table without grouping, stays one
        const SelectCore& core = select.cores.front();
        const bool plain = select.cores.size() == 1 && core.from.size() == 1 &&
                           core.from.front()->kind == TableFactor::Kind::Table && core.groupBy.empty() && !core.having;
        std::vector<int> identities;
        const auto computed = translator.ResultTypes(select);
        // Computed types and select items are indexed by result column only when the counts agree;
        // otherwise position c could pair a column with the wrong type, or run past the end.
        const bool listed = computed.size() == static_cast<std::size_t>(sqlite3_column_count(raw));
        for (int c = 0; c < sqlite3_column_count(raw); ++c) {
            ColumnDef column;
            const char* name = sqlite3_column_name(raw, c);
            column.name = name ? name : "";
            const char* declared = sqlite3_column_decltype(raw, c);
            // a computed number or date keeps the type its expression has, and so does text
            // whose length its form fixes (a literal, a CAST); other text takes its type from the values
            const auto& typed = listed ? computed[static_cast<std::size_t>(c)] : std::nullopt;
            const TypeFamily family = typed ? FamilyOf(typed->name) : TypeFamily::Unknown;
            const ExprKind kind = listed ? core.items[static_cast<std::size_t>(c)].expr->kind : ExprKind::Null;
            const bool fixedText = (family == TypeFamily::FixedText || family == TypeFamily::VarText) &&
                                   (kind == ExprKind::String || kind == ExprKind::Cast);
            // The first source that applies wins: the expression's type, the declared type, the
            // first row's value. A text CAST keeps its own type, a text column read directly takes
            // its declaration, and two texts joined together have no declaration, so the value
            // decides.
            const bool keepsType = typed && (FractionDigits(*typed) || family == TypeFamily::Integer || fixedText);
            if (keepsType)
                column.type = *typed;
            else if (declared)
                column.type = TypeFromDeclaration(declared);
            else
                column.type = TypeFromValue(raw, c, rc == SQLITE_ROW);
            // The origin is the underlying column, so an identity column under an alias still
            // matches, while an expression has no origin and cannot.
            const char* origin = sqlite3_column_origin_name(raw, c);
            const char* table = sqlite3_column_table_name(raw, c);
            if (plain && origin && table)
                for (const auto& source : TableColumns(m_session, table))
                    if (source.identity && server::NamesEqual(source.name, origin)) identities.push_back(c);
            create.columns.push_back(std::move(column));
        }
        // Selecting the identity column twice puts two positions in the list, and then neither
        // copy becomes an identity.
        if (identities.size() == 1) {
            ColumnDef& column = create.columns[static_cast<std::size_t>(identities.front())];
            column.identity = true;
            column.nullable = false;
        }
    }
    // Tested before CreateTable, so a nameless column leaves no table behind.
    for (const auto& column : create.columns)
        if (column.name.empty()) throw errors::EmptyName();
    CreateTable(create);
    // There is no column list: values go in by position, which works because create.columns was
    // built in the order of the query's result.
    Query insert(m_session.Sqlite(), "INSERT INTO " + QuoteName(target.object()) + " " + sql, translator.Binds());
    insert.Run();
    // Read straight after the INSERT, as another data change on the connection would replace the
    // count.
    Count(sqlite3_changes(m_session.Db()));
}

}  // namespace sqlstore::local::tsql

namespace sqlstore::local::tsql {

// Only the top frame is searched, so a caller's table variables are not seen; an undeclared name
// gives an empty string.
std::string Executor::TableVariable(const std::string& name) {
    const auto& tables = Top().tableVariables;
    const auto it = tables.find(name);
    return it == tables.end() ? std::string() : it->second;
}

void Executor::DeclareTable(const std::string& name, const CreateTableStmt& table) {
    // Scalar and table variables share one set of names within a frame.
    if (Top().variables.count(name) || Top().tableVariables.count(name)) throw errors::VariableAlreadyDeclared(name);
    std::string made;
    // Inside a function the table comes from a pool keyed by function and variable name, and the
    // frame records which key it belongs to; elsewhere a new table is made.
    if (!Top().function.empty()) {
        const std::string key = PoolKey(Top().function, name);
        made = PooledTable(key, name, table);
        Top().pooled.emplace(made, key);
    } else {
        made = MakeTableVariable(name, table);
    }
    Top().tableVariables.emplace(name, made);
}

std::string Executor::MakeTableVariable(const std::string& name, const CreateTableStmt& table) {
    // a temporary SQLite table of its own, dropped with the frame
    CreateTableStmt create;
    // The serial keeps names apart when several frames declare the same variable: for the name t,
    // serials 4 and 5 give #t~4 and #t~5.
    create.table.parts.push_back("#" + name + "~" + std::to_string(++m_tableSerial));
    for (const auto& column : table.columns) {
        ColumnDef copy;
        copy.name = column.name;
        copy.type = column.type;
        copy.identity = column.identity;
        copy.identitySeed = column.identitySeed;
        copy.identityStep = column.identityStep;
        copy.nullable = column.nullable;
        copy.primaryKey = column.primaryKey;
        copy.unique = column.unique;
        // Thrown while the definition is still being copied, so a refused declaration creates
        // nothing.
        if (column.defaultValue) throw errors::NotSupported("A DEFAULT in a table variable");
        create.columns.push_back(std::move(copy));
    }
    for (const auto& constraint : table.constraints) {
        TableConstraint copy;
        copy.kind = constraint.kind;
        copy.columns = constraint.columns;
        if (constraint.kind == TableConstraint::Kind::Check || constraint.kind == TableConstraint::Kind::ForeignKey)
            throw errors::NotSupported("A CHECK or FOREIGN KEY constraint in a table variable");
        create.constraints.push_back(std::move(copy));
    }
    const std::size_t frames = m_frames.size();
    CreateTable(create);
    // CreateTable notes it as a #table of a call; a table variable belongs to its frame alone
    auto& noted = Top().temporaryTables;
    // The frame test mirrors NoteTemporary, which records names only below the outermost frame,
    // and comparing the last name ensures that only this table's own entry is removed.
    if (frames > 1 && !noted.empty() && noted.back() == create.table.object()) noted.pop_back();
    return create.table.object();
}

}  // namespace sqlstore::local::tsql

namespace sqlstore::local::tsql {

void Executor::Rollback() {
    // Table variables stand outside transactions on SQL Server: their tables and rows (and
    // identity values) are read before SQLite's rollback and put back after it.
    struct Kept {
        std::string table;
        std::string createSql;
        std::vector<std::string> columns;
        std::vector<std::vector<SqlValue>> rows;
        // Stays empty when the table has no row in sqlite_sequence.
        std::optional<SqlValue> sequence;
    };
    std::vector<Kept> kept;
    auto& file = m_session.Sqlite();
    // Callers' frames count too, since SQLite's rollback would undo their tables as well.
    for (const auto& frame : m_frames)
        for (const auto& [name, table] : frame.tableVariables) {
            Kept entry;
            entry.table = table;
            Query schema(file, "SELECT sql FROM temp.sqlite_schema WHERE type = 'table' AND name = ?",
                         {SqlValue::Text(table)});
            if (!schema.Step()) continue;
            entry.createSql = schema.Column(0).ToText().value_or("");
            // The rowid is read explicitly so that each row returns under the same one.
            Query rows(file, "SELECT rowid, * FROM temp." + QuoteName(table) + " ORDER BY rowid");
            // The first name is fixed by hand because SQLite can report rowid under the name of an
            // INTEGER PRIMARY KEY column.
            for (int c = 0; c < rows.ColumnCount(); ++c)
                entry.columns.push_back(c == 0 ? std::string("rowid") : rows.ColumnName(c));
            while (rows.Step()) {
                std::vector<SqlValue> row;
                for (std::size_t c = 0; c < entry.columns.size(); ++c) row.push_back(rows.Column(static_cast<int>(c)));
                entry.rows.push_back(std::move(row));
            }
            // SQLite creates sqlite_sequence only with the first AUTOINCREMENT table, and a query
            // naming it before then would fail to compile.
            if (Query(file, "SELECT 1 FROM temp.sqlite_schema WHERE name = 'sqlite_sequence'").Step()) {
                Query sequence(file, "SELECT seq FROM temp.sqlite_sequence WHERE name = ?", {SqlValue::Text(table)});
                if (sequence.Step()) entry.sequence = sequence.Column(0);
            }
            kept.push_back(std::move(entry));
        }
    ExecSql(m_session.Db(), "ROLLBACK");
    for (const auto& entry : kept) {
        // A table made inside the transaction is gone now. The schema stores its SQL without TEMP,
        // so CREATE TABLE becomes CREATE TEMP TABLE; otherwise it would be made in the main
        // database.
        if (!TemporaryExists(entry.table))
            ExecSql(m_session.Db(), "CREATE TEMP" + entry.createSql.substr(std::string("CREATE").size()));
        // A table older than the transaction survives with its earlier rows, which must go before
        // the saved ones are inserted.
        ExecSql(m_session.Db(), "DELETE FROM temp." + QuoteName(entry.table));
        std::string insert = "INSERT INTO temp." + QuoteName(entry.table) + " (";
        std::string marks;
        for (std::size_t c = 0; c < entry.columns.size(); ++c) {
            // For the columns rowid and a, this builds the list (rowid, a) with the marks (?, ?),
            // in the order each saved row holds its values.
            insert += (c ? ", " : "") + (c == 0 ? entry.columns[c] : QuoteName(entry.columns[c]));
            marks += c ? ", ?" : "?";
        }
        insert += ") VALUES (" + marks + ")";
        for (const auto& row : entry.rows) Query(file, insert, row).Run();
        // Must follow the rows, because inserting them moves the sequence to their highest rowid.
        // If rows 1 to 3 remain after row 5 was deleted, the inserts leave 3 and this puts back 5.
        if (entry.sequence) {
            // sqlite_sequence has no unique key on name, so the old entry is deleted first to
            // avoid having two.
            Query(file, "DELETE FROM temp.sqlite_sequence WHERE name = ?", {SqlValue::Text(entry.table)}).Run();
            Query(file, "INSERT INTO temp.sqlite_sequence (name, seq) VALUES (?, ?)",
                  {SqlValue::Text(entry.table), *entry.sequence})
                .Run();
        }
    }
    // pooled tables made inside the transaction are gone with it
    for (auto& [key, entries] : m_tablePool)
        std::erase_if(entries, [&](const PoolEntry& entry) { return !entry.inUse && !TemporaryExists(entry.table); });
}

}  // namespace sqlstore::local::tsql
