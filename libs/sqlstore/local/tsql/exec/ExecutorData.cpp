/*
 * Executes the statements that read, change and drop data, and records modules such as procedures
 * and views, by turning T-SQL into SQLite text. A data change resolves its name to a stored table,
 * checks the permission, lets a translator build the text and gather the binds, then prepares,
 * runs and counts the rows. Values bound for a known column are wrapped in a tsql_store call that
 * carries the column's type and nullability. Table names and column lists are kept in m_tables and
 * m_columns between statements, except that #tables are read afresh.
 */
#include <sqlite3.h>

#include <algorithm>
#include <cctype>

#include "libs/sqlstore/local/server/Collation.h"
#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/tsql/types/TextCase.h"
#include "libs/sqlstore/local/tsql/catalog/CatalogViews.h"
#include "libs/sqlstore/local/tsql/types/ColumnValue.h"
#include "libs/sqlstore/local/tsql/exec/Executor.h"
#include "libs/sqlstore/local/tsql/bind/ExpressionTypes.h"
#include "libs/sqlstore/local/tsql/exec/KeyUpdate.h"
#include "libs/sqlstore/local/tsql/catalog/Query.h"
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"
#include "libs/sqlstore/local/tsql/types/TypedText.h"

namespace sqlstore::local::tsql {

namespace {}  // namespace

// Expects the stored name, not the one written in the statement: a table variable passes the test
// below because its stored name begins with "#@".
void Executor::RequireWrite(const std::string& permission, const std::string& table) {
    // #tables and table variables are the session's own
    if (!table.empty() && table.front() == '#') return;
    RequireObjectPermission(permission, "dbo", table);
}

void Executor::RequireDdl() {
    if (!m_session.HasDatabaseRole({server::dbprincipal::DbDdladmin}))
        throw errors::DatabasePermissionDenied("CREATE, ALTER or DROP", m_session.Database().Name());
}

// Finds the stored name for an object and fills both caches on the way: m_tables from the name as
// asked to the stored name, m_columns from the stored name to its columns. A miss returns null and
// is not remembered, so a table created later in the batch is found. The pointer refers to the
// entry in m_tables and lasts only as long as that entry.
const std::string* Executor::StoredTable(const std::string& object) {
    if (const auto known = m_tables.find(object); known != m_tables.end()) return &known->second;
    std::string stored;
    std::vector<ColumnInfo> columns = TableColumns(m_session, object, &stored);
    if (stored.empty()) return nullptr;
    m_columns[stored] = std::move(columns);
    return &(m_tables[object] = stored);
}

bool Executor::IsCataloguedTable(const std::string& name) {
    if (StoredTable(name)) return true;
    // a view is the catalogue's too (reading one is refused later, as not supported)
    Query query(m_session.Sqlite(), "SELECT 1 FROM main.sqlite_schema WHERE type = 'view' AND name = ? COLLATE NOCASE",
                {SqlValue::Text(name)});
    // CreateModule records views in the object catalogue, so a name that SQLite's schema lacks is
    // looked up there as well.
    if (query.Step()) return true;
    const auto object = m_session.Database().Objects().Find("dbo", name);
    return object && object->type == server::ObjectType::View;
}

// Turns a name from a statement into the name of its SQLite table, or throws. Table variables are
// settled first, then #tables, then catalogued tables; what is left is an error, and a view gets
// one of its own so that the user is not told that it does not exist.
std::string Executor::ExistingTable(const Name& name) {
    if (name.parts.size() == 1 && name.object().rfind('@', 0) == 0) {
        SqliteTranslator(*this).UserTable(name);  // undeclared: 1087
        return TableVariable(name.object());
    }
    SqliteTranslator translator(*this);
    translator.UserTable(name);
    if (IsTemporary(name)) {
        // #tables come and go within a batch: never taken from the kept names
        std::string stored;
        TableColumns(m_session, name.object(), &stored);
        if (!stored.empty()) return stored;
    } else if (const std::string* stored = StoredTable(name.object())) {
        return *stored;
    }
    const auto object =
        m_session.Database().Objects().Find(name.schema().empty() ? "dbo" : name.schema(), name.object());
    if (object && object->type == server::ObjectType::View)
        throw errors::NotSupported("Changing the view '" + MessageText(name.text()) + "' as a table");
    throw errors::InvalidObjectName(name.text());
}

// Gives nothing, rather than an error, for an unknown column, for a table not found and for a
// table of another database or of a schema other than dbo.
std::optional<DataType> Executor::TableColumnType(const Name& table, const std::string& column) {
    std::string stored;
    const std::string& object = table.object();
    if (table.parts.size() == 1 && !object.empty() && object.front() == '@') {
        stored = TableVariable(object);
    } else if (table.parts.size() == 1 && !object.empty() && object.front() == '#') {
        TableColumns(m_session, object, &stored);
    } else {
        const bool here = table.database().empty() || server::NamesEqual(table.database(), m_session.Database().Name());
        const bool dbo = table.schema().empty() || server::NamesEqual(table.schema(), "dbo");
        if (here && dbo)
            if (const std::string* found = StoredTable(object)) stored = *found;
    }
    if (stored.empty()) return std::nullopt;
    // a #table's or table variable's columns are read afresh: Columns() would renew the list
    // a caller may be holding
    const bool session = stored.front() == '#';
    const std::vector<ColumnInfo> fresh = session ? TableColumns(m_session, stored) : std::vector<ColumnInfo>{};
    // Both arms are const lvalues, so the loop runs over the list itself and no copy is made.
    for (const ColumnInfo& info : session ? fresh : Columns(stored))
        if (server::NamesEqual(info.name, column)) return StoreTarget(info, stored, false).type;
    // Reached when the table exists but has no column of that name.
    return std::nullopt;
}

// The reference points into m_columns. For a #table, another call with the same name erases that
// entry and leaves earlier references dangling, so a caller that holds the list must not cause a
// second call while it still uses it.
const std::vector<ColumnInfo>& Executor::Columns(const std::string& table) {
    // a #table: made again within the batch; a table variable's table keeps its name and columns
    // until it is dropped
    if (!table.empty() && table.front() == '#' && table.rfind("#@", 0) != 0) m_columns.erase(table);
    auto known = m_columns.find(table);
    if (known == m_columns.end()) known = m_columns.emplace(table, TableColumns(m_session, table)).first;
    return known->second;
}

// Takes one of three paths: SELECT INTO is handed on, a list of assignments sets variables and
// returns no rows, and anything else yields a result set. The select list decides which, before
// any SQL is built.
void Executor::RunSelect(const SelectStmt& stmt) {
    const Select& select = *stmt.select;
    if (!select.cores.empty() && select.cores.front().into) {
        SelectInto(stmt);
        return;
    }
    std::vector<std::string> assignments;
    bool retrieves = false;
    for (const auto& core : select.cores) {
        for (const auto& item : core.items) {
            if (item.assignTo.empty())
                retrieves = true;
            else
                assignments.push_back(item.assignTo);
        }
    }
    // SELECT @a = X, Y is refused because it mixes the two uses, and so is an assignment in a
    // query of several cores, such as a UNION.
    if (!assignments.empty() && (retrieves || select.cores.size() > 1)) throw errors::AssignmentWithRetrieval();
    // Looked up before the query runs, so an undeclared variable fails even when no row would come
    // back.
    for (const auto& name : assignments) VariableValue(name);  // declared?
    SqliteTranslator translator(*this);
    const std::string sql = PrepareSelect(translator, select);
    Query query(m_session.Sqlite(), sql, translator.Binds());
    long long rows = 0;
    if (!assignments.empty()) {
        // Each row overwrites the one before, so the last row wins: rows 1, 2, 3 leave the
        // variable at 3. With no rows the variables keep their values, though the row count is
        // still set to 0.
        std::vector<SqlValue> last;
        while (query.Step()) {
            ++rows;
            last.clear();
            for (int i = 0; i < query.ColumnCount(); ++i) last.push_back(query.Column(i));
        }
        const auto types = rows > 0 ? translator.ResultTypes(select) : std::vector<std::optional<DataType>>{};
        if (rows > 0)
            for (std::size_t i = 0; i < assignments.size(); ++i)
                Assign(assignments[i], last[i], i < types.size() ? types[i] : std::nullopt);
        Count(rows);
        return;
    }
    engine::ResultSet set;
    // each column's type: as the select lists give it; SQLite's declaration of a plain column
    // of a single query is the same and costs nothing
    std::vector<std::optional<DataType>> types;
    bool computes = select.cores.size() > 1;
    for (int i = 0; i < query.ColumnCount(); ++i) {
        set.columns.push_back(query.ColumnName(i));
        const std::string declared = query.DeclaredType(i);
        // SQLite gives no declared type for an expression, so a single such column is enough to
        // have the types worked out from the select list.
        computes = computes || declared.empty();
        types.push_back(declared.empty() ? std::nullopt : std::optional(TypeFromDeclaration(declared)));
    }
    if (computes) {
        const auto computed = translator.ResultTypes(select);
        // The computed types are matched by position, so they are used only when both lists have
        // the same length. A column whose type could not be computed keeps its declared one.
        if (computed.size() == types.size())
            for (std::size_t i = 0; i < types.size(); ++i)
                if (computed[i]) types[i] = computed[i];
    }
    // a field shows its type's digits after the point, as the server's drivers give it
    std::vector<std::optional<int>> digits;
    digits.reserve(types.size());
    for (const auto& type : types) digits.push_back(type ? FractionDigits(*type) : std::nullopt);
    if (m_observer != nullptr) m_observer->ResultColumns(set.columns, types);
    std::vector<SqlValue> observed;
    while (query.Step()) {
        std::vector<engine::Value> row;
        row.reserve(set.columns.size());
        observed.clear();
        for (std::size_t i = 0; i < types.size(); ++i) {
            SqlValue value = query.Column(static_cast<int>(i));
            // Takes the fixed-digits text when the type has a digit count and the value can be
            // shown that way, and the value's plain text otherwise.
            std::optional<std::string> text = digits[i] ? DigitsText(value, *types[i], *digits[i]) : std::nullopt;
            row.push_back(text ? std::move(text) : value.ToText());
            // Moved only after its text has been taken, as the line above still reads it. The
            // observer gets the typed value, the result set the text.
            if (m_observer != nullptr) observed.push_back(std::move(value));
        }
        if (m_observer != nullptr) m_observer->Row(observed);
        set.rows.push_back(std::move(row));
        ++rows;
    }
    m_result->resultSets.push_back(std::move(set));
    Count(rows);
}

// Builds the list of target columns first, then the SQL in one of three forms: DEFAULT VALUES,
// INSERT from a SELECT, or VALUES rows. The targets are pointers into the list that Columns
// returned, so that list must stay in place until the text is complete.
void Executor::RunInsert(const InsertStmt& stmt) {
    const std::string table = ExistingTable(stmt.table);
    RequireWrite("INSERT", table);
    const std::vector<ColumnInfo>& columns = Columns(table);
    const bool identityInsert = server::NamesEqual(m_session.options.identityInsertTable, table);
    bool hasIdentity = false;
    std::vector<const ColumnInfo*> targets;
    for (const auto& column : columns) hasIdentity = hasIdentity || column.identity;
    if (stmt.defaultValues) {
        // every column takes its default
    } else if (stmt.columns.empty()) {
        // no column list: every column except the identity, in table order
        for (const auto& column : columns)
            if (!column.identity || identityInsert) targets.push_back(&column);
    } else {
        for (const auto& name : stmt.columns) {
            const ColumnInfo* found = nullptr;
            for (const auto& column : columns)
                if (server::NamesEqual(column.name, name)) found = &column;
            if (!found) throw errors::InvalidColumnName(name);
            if (found->identity && !identityInsert) throw errors::IdentityInsertOff(table);
            targets.push_back(found);
        }
    }
    // A NOT NULL column left out and without a default gets NULL: it fails as T-SQL fails.
    std::vector<const ColumnInfo*> omitted;
    for (const auto& column : columns) {
        bool listed = false;
        for (const ColumnInfo* target : targets) listed = listed || target == &column;
        if (!listed && !column.nullable && !column.identity && column.defaultText.empty()) omitted.push_back(&column);
    }
    // DEFAULT VALUES has no list to which a NULL could be added, so the same refusal is raised
    // here by storing a NULL directly, for the first such column.
    if (stmt.defaultValues && !omitted.empty())
        StoreValue(SqlValue::Null(), StoreTarget(*omitted.front(), table, false), m_session.options.dateFormat);
    // The boundary between the two kinds of target: indexes below it take values from the
    // statement, those from it on are omitted columns that get NULL. The statement's values are
    // counted against this number, not against targets.size().
    const std::size_t supplied = targets.size();
    if (!stmt.defaultValues) targets.insert(targets.end(), omitted.begin(), omitted.end());
    std::vector<std::string> names;
    names.reserve(targets.size());
    for (const ColumnInfo* target : targets) names.push_back(target->name);
    SqliteTranslator translator(*this);
    // Wraps the value for target i. The type check is skipped for omitted columns, since their
    // NULL did not come from the user.
    const auto stored = [&](std::size_t i, const std::string& value, const std::optional<DataType>& type) {
        ColumnTarget target = StoreTarget(*targets[i], table, false);
        if (i < supplied) CheckValueType(target, type);
        return StoreSql(target, i < supplied ? value : "NULL");
    };

    std::string sql;
    const std::string into = "INSERT INTO " + QuoteName(table);
    if (stmt.defaultValues) {
        sql = into + " DEFAULT VALUES";
    } else if (stmt.select) {
        // a select list of another length than the insert list: found here, not by SQLite
        const auto& items = stmt.select->cores.front().items;
        // A star hides how many columns it stands for, so a list that contains one is not counted
        // here.
        if (items.size() != supplied && std::none_of(items.begin(), items.end(), [](const SelectItem& item) {
                return item.expr->kind == ExprKind::Star;
            }))
            throw errors::InsertValuesMismatch();
        // the rows pass through a named source so that each value is converted for its column
        std::string source = "WITH \"$dbu_source\" (";
        std::string values;
        for (std::size_t i = 0; i < supplied; ++i) source += (i ? ", " : "") + QuoteName("c" + std::to_string(i));
        const auto types = translator.ResultTypes(*stmt.select);
        for (std::size_t i = 0; i < targets.size(); ++i)
            values += (i ? ", " : "") +
                      stored(i, QuoteName("c" + std::to_string(i)), i < types.size() ? types[i] : std::nullopt);
        sql = source + ") AS (" + translator.SelectSql(*stmt.select) + ") " + into + " (" + QuotedList(names) +
              ") SELECT " + values + " FROM \"$dbu_source\"";
    } else {
        sql = into + " (" + QuotedList(names) + ") VALUES ";
        for (std::size_t r = 0; r < stmt.rows.size(); ++r) {
            // Checked for each row before it is read, because the loop below indexes the row up to
            // supplied.
            if (stmt.rows[r].size() != supplied) throw errors::InsertValuesMismatch();
            sql += r ? ", (" : "(";
            for (std::size_t i = 0; i < targets.size(); ++i)
                sql += (i ? ", " : "") + stored(i, i < supplied ? translator.Expression(*stmt.rows[r][i]) : "",
                                                i < supplied ? translator.TypeOf(*stmt.rows[r][i]) : std::nullopt);
            sql += ")";
        }
    }
    Prepare(translator);
    Query(m_session.Sqlite(), sql, translator.Binds()).Run();
    Count(sqlite3_changes(m_session.Db()));
    // SQLite's last rowid belongs to the connection and may come from an insert into another
    // table. It is therefore taken only when this table has an identity and rows were really
    // added; an INSERT from an empty SELECT leaves the session's identity as it was.
    if (hasIdentity && m_session.rowCount > 0)
        m_session.identity = SqlValue::Int(sqlite3_last_insert_rowid(m_session.Db()));
}

// Describes a column as a destination for values. A maxLength of 0 means no length, while a
// negative one is passed on; a negative scale means none. An exact numeric with maxLength 10 and
// scale 2 gets length 10 and scale 2, but a date or time type with scale 3 carries that 3 in its
// length.
ColumnTarget Executor::StoreTarget(const ColumnInfo& column, const std::string& table, bool update) {
    ColumnTarget target;
    target.type.name = column.dataType;
    const TypeFamily family = FamilyOf(column.dataType);
    if ((family == TypeFamily::FixedText || family == TypeFamily::VarText || family == TypeFamily::Exact ||
         family == TypeFamily::Binary) &&
        column.maxLength != 0)
        target.type.length = column.maxLength;
    if (family == TypeFamily::Exact && column.scale >= 0) target.type.scale = column.scale;
    if (family == TypeFamily::DateTime && column.scale >= 0) target.type.length = column.scale;
    target.notNull = !column.nullable;
    target.column = column.name;
    // The full three-part name, with dbo as the schema, is what travels to tsql_store along with
    // the column name.
    target.table = m_session.Database().Name() + ".dbo." + table;
    target.update = update;
    return target;
}

// Writes the conversion as SQL text, so value must already be an SQL expression; it goes in
// unquoted. A NOT NULL nvarchar column Name of length 20 in table T of database D, on insert,
// gives tsql_store(value, 'nvarchar', 20, 1, 'Name', 'D.dbo.T', 0, NULL). The ninth argument is
// present only when nationalValue is set.
std::string Executor::StoreSql(const ColumnTarget& target, const std::string& value) {
    return "tsql_store(" + value + ", " + QuoteString(target.type.name) + ", " +
           (target.type.length ? std::to_string(*target.type.length) : std::string("NULL")) + ", " +
           (target.notNull ? "1" : "0") + ", " + QuoteString(target.column) + ", " + QuoteString(target.table) + ", " +
           (target.update ? "1" : "0") + ", " +
           (target.type.scale ? std::to_string(*target.type.scale) : std::string("NULL")) +
           (target.nationalValue ? ", 1)" : ")");
}

// Finds the table behind an UPDATE or DELETE and checks the permission on it. For UPDATE o with
// FROM Orders AS o, the alias is o and the table Orders. Only a one-part name is tried as an
// alias.
Executor::DataTarget Executor::ResolveTarget(const Name& name, const std::vector<TableFactorPtr>& from,
                                             const std::string& permission) {
    // UPDATE/DELETE alias FROM T AS alias: the statement names the table by its alias
    Name target = name;
    DataTarget result;
    if (!from.empty() && target.parts.size() == 1)
        if (const TableFactor* factor = FindAlias(from, target.object())) {
            result.alias = factor->alias;
            target = factor->name;
        }
    result.table = ExistingTable(target);
    RequireWrite(permission, result.table);
    // Without an alias the table's own name serves, so the SQL built later can qualify columns by
    // alias in both cases.
    if (result.alias.empty()) result.alias = result.table;
    return result;
}

// Builds the WHERE text shared by updates and deletes. The caller must append it after its own
// expressions, because binds are matched to the question marks by order.
std::string Executor::RowFilter(SqliteTranslator& translator, const DataTarget& target, const std::string& currentOf,
                                const std::vector<TableFactorPtr>& from, const Expr* where, const Expr* top) {
    // The cursor's key picks exactly one row, so the WHERE condition and TOP are not looked at.
    if (!currentOf.empty()) {
        translator.Bind(SqlValue::Int(CurrentKey(currentOf, target.table)));
        return " WHERE rowid = ?";
    }
    if (from.empty() && !top) return where ? " WHERE " + translator.Expression(*where) : std::string();
    // With a FROM list or a TOP the rows are chosen in a subquery by rowid. A join may return the
    // same target row several times, but IN still matches it once.
    std::string sql = " WHERE rowid IN (SELECT " + QuoteName(target.alias) + ".rowid FROM ";
    if (from.empty()) {
        sql += QuoteName(target.table) + " AS " + QuoteName(target.alias);
    } else {
        for (std::size_t i = 0; i < from.size(); ++i) sql += (i ? ", " : "") + translator.TableSourceSql(*from[i]);
    }
    if (where) sql += " WHERE " + translator.Expression(*where);
    // SQLite reads a negative LIMIT as no limit. With max, TOP (-1) gives LIMIT 0 and touches no
    // row instead of all of them.
    if (top) sql += " LIMIT max(0, " + translator.Expression(*top) + ")";
    return sql + ")";
}

// Builds the UPDATE and, alongside it, a SELECT of the same new values. The UPDATE is tried first;
// the SELECT is used only if a duplicate key stops it. An UPDATE with a FROM list goes to
// RunUpdateFrom unless it names a cursor row.
void Executor::RunUpdate(const UpdateStmt& stmt) {
    const DataTarget target = ResolveTarget(stmt.table, stmt.from, "UPDATE");
    const std::vector<ColumnInfo>& columns = Columns(target.table);
    if (!stmt.from.empty() && stmt.currentOf.empty()) {
        RunUpdateFrom(stmt, target, columns);
        return;
    }
    SqliteTranslator translator(*this);
    translator.ResolveColumnsIn(stmt.table, stmt.from);
    std::string sql = "UPDATE " + QuoteName(target.table) + " AS " + QuoteName(target.alias) + " SET ";
    // the same values as a SELECT, should the rows have to change set-wise
    std::string values = "SELECT " + QuoteName(target.alias) + ".rowid AS \"$rid\"";
    std::vector<std::string> assignedColumns;
    for (std::size_t i = 0; i < stmt.sets.size(); ++i) {
        const Assignment& set = stmt.sets[i];
        if (!set.variable.empty()) throw errors::NotSupported("SET @variable inside UPDATE");
        const std::string column = QuoteName(set.column.object());
        const std::string value = translator.Expression(*set.value);
        // an unknown column is left to SQLite, which names it
        const ColumnInfo* info = nullptr;
        for (const auto& candidate : columns)
            if (server::NamesEqual(candidate.name, set.column.object())) info = &candidate;
        if (info && info->identity) throw errors::CannotUpdateIdentity(info->name);
        std::string assigned;
        if (set.op == "=") {
            assigned = value;
        } else {
            const auto type = info ? std::optional(StoreTarget(*info, target.table, true).type) : std::nullopt;
            // Qty += 2 arrives with the operator "+="; its first character gives "+", and the text
            // becomes Qty plus 2, computed in the type that the column and the value share under
            // that operator.
            assigned = SqliteTranslator::ArithmeticSql(
                set.op.substr(0, 1), column, value,
                ArithmeticLetter(ArithmeticType(set.op[0], type, translator.TypeOf(*set.value)), set.op[0]));
        }
        if (info) {
            ColumnTarget store = StoreTarget(*info, target.table, true);
            // Checked only for a plain assignment: with a compound operator the value stored is
            // the result of the arithmetic, not the operand.
            if (set.op == "=") CheckValueType(store, translator.TypeOf(*set.value));
            assigned = StoreSql(store, assigned);
        }
        sql += (i ? ", " : "") + column + " = " + assigned;
        values += ", " + assigned + " AS " + QuoteName("$v" + std::to_string(i));
        assignedColumns.push_back(set.column.object());
    }
    // Built after the SET list so that its binds come last, as its text does.
    const std::string filter =
        RowFilter(translator, target, stmt.currentOf, stmt.from, stmt.where.get(), stmt.top.get());
    Prepare(translator);
    try {
        Query(m_session.Sqlite(), sql + filter, translator.Binds()).Run();
    } catch (const engine::EngineError& error) {
        // SQLite checks uniqueness row by row. Setting K = K + 1 on keys 1 and 2 can fail when 1
        // becomes 2, although the final keys 2 and 3 are distinct. Such an update is repeated
        // set-wise from the SELECT; other errors go on to the caller.
        if (!IsDuplicateKey(error)) throw;
        const KeyUpdate update{target.table, assignedColumns,
                               values + " FROM " + QuoteName(target.table) + " AS " + QuoteName(target.alias) + filter,
                               translator.Binds(), StatementsStepping()};
        // The original error is passed along with the update, and the count comes from the
        // set-wise run because sqlite3_changes would not describe this statement.
        Count(UpdateKeysSetWise(m_session, update, error));
        return;
    }
    Count(sqlite3_changes(m_session.Db()));
}

// Follows the path of RunUpdate without the values: resolve, translate, filter, run, count. With
// no condition, FROM, TOP or cursor the filter is empty and the whole table is cleared.
void Executor::RunDelete(const DeleteStmt& stmt) {
    const DataTarget target = ResolveTarget(stmt.table, stmt.from, "DELETE");
    SqliteTranslator translator(*this);
    translator.ResolveColumnsIn(stmt.table, stmt.from);
    std::string sql = "DELETE FROM " + QuoteName(target.table) + " AS " + QuoteName(target.alias);
    sql += RowFilter(translator, target, stmt.currentOf, stmt.from, stmt.where.get(), stmt.top.get());
    Prepare(translator);
    Query(m_session.Sqlite(), sql, translator.Binds()).Run();
    Count(sqlite3_changes(m_session.Db()));
}

// Empties the table and restarts its identity. It needs the DDL role rather than DELETE
// permission, and is refused when another table references this one, even if that table has no
// rows.
void Executor::RunTruncate(const TruncateStmt& stmt) {
    const std::string table = ExistingTable(stmt.table);
    RequireDdl();
    if (!TableCatalog(m_session).ReferencingTables(table).empty())
        throw errors::TruncateReferencedTable(stmt.table.text());
    ExecSql(m_session.Db(), "DELETE FROM " + QuoteName(table));
    // SQLite creates sqlite_sequence only with the first AUTOINCREMENT table, and deleting from it
    // before then would be an error. Removing the table's row makes numbering start at 1 again.
    Query reset(m_session.Sqlite(), "SELECT 1 FROM main.sqlite_schema WHERE name = 'sqlite_sequence'");
    if (reset.Step())
        Query(m_session.Sqlite(), "DELETE FROM main.sqlite_sequence WHERE name = ?", {SqlValue::Text(table)}).Run();
}

// Handles the names in order, each through its own lookup, checks and removal. Indexes and #tables
// have their own methods and skip the object catalogue steps below.
void Executor::Drop(const DropStmt& stmt) {
    const std::string& kind = stmt.objectKind;
    // Principals branch off before RequireDdl, so the db_ddladmin check here does not apply to
    // them.
    if (kind == "LOGIN" || kind == "USER" || kind == "ROLE" || kind == "SCHEMA") {
        DropPrincipal(stmt);
        return;
    }
    RequireDdl();
    auto& database = m_session.Database();
    for (std::size_t i = 0; i < stmt.names.size(); ++i) {
        const Name& name = stmt.names[i];
        if (kind == "INDEX") {
            // The table list runs parallel to the names for indexes: entry i of one belongs to
            // entry i of the other.
            DropIndex(name, stmt.onTables[i], stmt.ifExists);
            continue;
        }
        if (kind == "TABLE" && IsTemporary(name)) {
            DropTemporary(name, stmt.ifExists);
            continue;
        }
        const std::string schema = name.schema().empty() ? "dbo" : name.schema();
        const std::string lower = kind == "TABLE"       ? "table"
                                  : kind == "PROCEDURE" ? "procedure"
                                  : kind == "FUNCTION"  ? "function"
                                  : kind == "VIEW"      ? "view"
                                                        : "trigger";
        const auto object = database.Objects().Find(schema, name.object());
        // An object of the right name but the wrong type counts as missing: DROP VIEW on a table
        // reports that the view does not exist, or is skipped under IF EXISTS.
        bool matches = false;
        if (object) {
            switch (object->type) {
                case server::ObjectType::Procedure:
                    matches = kind == "PROCEDURE";
                    break;
                case server::ObjectType::ScalarFunction:
                case server::ObjectType::InlineTableFunction:
                case server::ObjectType::TableFunction:
                    matches = kind == "FUNCTION";
                    break;
                case server::ObjectType::View:
                    matches = kind == "VIEW";
                    break;
                case server::ObjectType::Trigger:
                    matches = kind == "TRIGGER";
                    break;
                case server::ObjectType::UserTable:
                    matches = kind == "TABLE";
                    break;
                // Keys and constraints share the catalogue with tables and modules, but no kind
                // handled here may drop them by name.
                case server::ObjectType::PrimaryKey:
                case server::ObjectType::UniqueKey:
                case server::ObjectType::ForeignKey:
                case server::ObjectType::Check:
                case server::ObjectType::Default:
                    break;
            }
        }
        if (!matches) {
            if (stmt.ifExists) continue;
            throw errors::CannotDropMissing(lower, name.text());
        }
        if (kind == "TABLE") {
            const std::string table = ExistingTable(name);
            TableCatalog catalog(m_session);
            // ReferencingTables gives candidates; the drop is refused only if one of them has a
            // foreign key whose target is this table. The check comes before DROP TABLE so that a
            // refusal leaves the table in place.
            for (const auto& other : catalog.ReferencingTables(table))
                for (const auto& c : catalog.Load(other).constraints)
                    if (c.kind == ConstraintKind::ForeignKey && server::NamesEqual(c.refTable, table))
                        throw errors::DropReferencedObject(name.text());
            ExecSql(m_session.Db(), "DROP TABLE " + QuoteName(table));
            catalog.ForgetTable(table);
        }
        // The permissions go along with the object, so a new object of the same name does not
        // inherit them.
        database.PermissionCatalog().RemoveForObject(object->schema, object->name);
        database.Objects().Drop(object->schema, object->name);
        // Kept lookups may still describe the dropped object, so they are emptied after each drop
        // and the next name in the list starts from a fresh state.
        m_viewLookups.clear();
        m_functionLookups.clear();
        m_tableFunctionLookups.clear();
    }
}

// Checks a module and stores its text in the object catalogue; nothing in the body is run here.
// All the checks come before the write, so a refused statement leaves the catalogue as it was.
void Executor::CreateModule(const CreateModuleStmt& stmt) {
    RequireDdl();
    auto& database = m_session.Database();
    const std::string dbName = stmt.name.database();
    // A database prefix is accepted only when it names the current database.
    if (!dbName.empty() && !server::NamesEqual(dbName, database.Name()))
        throw errors::DatabasePrefixNotAllowed(stmt.leadWord);
    server::ProgrammableObject object;
    object.schema = stmt.name.schema().empty() ? "dbo" : stmt.name.schema();
    object.name = stmt.name.object();
    if (!database.SchemaCatalog().Find(object.schema)) throw errors::SchemaNotFound(object.schema);
    if (server::IsReservedName(object.name)) throw errors::InvalidObjectName(object.name);
    if (stmt.objectKind == "PROCEDURE")
        object.type = server::ObjectType::Procedure;
    else if (stmt.objectKind == "VIEW")
        object.type = server::ObjectType::View;
    else if (stmt.objectKind == "TRIGGER")
        object.type = server::ObjectType::Trigger;
    else if (stmt.functionKind == "IF")
        object.type = server::ObjectType::InlineTableFunction;
    else if (stmt.functionKind == "TF")
        object.type = server::ObjectType::TableFunction;
    else
        object.type = server::ObjectType::ScalarFunction;
    // a stored trigger would never fire: a silent success
    if (object.type == server::ObjectType::Trigger)
        throw errors::NotSupported(std::string(stmt.isAlter ? "ALTER" : "CREATE") + " TRIGGER");
    // Must pass before the lookups are cleared and the definition is stored.
    CheckModule(stmt);
    // A view or function may have been looked up under its old definition, or before it existed,
    // so what was kept about it is dropped.
    m_viewLookups.clear();
    m_functionLookups.clear();
    m_tableFunctionLookups.clear();
    object.definition = stmt.definition;
    object.isEncrypted = stmt.encrypted;
    // Tested first, so a statement with both flags set creates the object when it is missing
    // instead of being treated as a plain ALTER.
    if (stmt.orAlter)
        database.Objects().CreateOrAlter(object);
    else if (stmt.isAlter)
        database.Objects().Alter(object);
    else
        database.Objects().Create(object);
}

}  // namespace sqlstore::local::tsql
