/*
 * Turns an UPDATE with a FROM clause into a single SQLite statement. A common table expression
 * selects the target's rowid and the new values for the joined rows, and the UPDATE copies them
 * back by that rowid. The translator collects bind values as it writes text, so each piece must be
 * translated in the order it stands in the final SQL. If the statement fails on a duplicate key,
 * the same select and binds go to the set-wise key update instead.
 */
#include <sqlite3.h>

#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/tsql/exec/Executor.h"
#include "libs/sqlstore/local/tsql/exec/KeyUpdate.h"
#include "libs/sqlstore/local/tsql/catalog/Query.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"

// UPDATE ... FROM: each target row takes its values from one row of the FROM's join, as on
// SQL Server; every value is computed before any row changes.
namespace sqlstore::local::tsql {

namespace {

// Searches depth first, the left side before the joined factors, so the first match in source
// order wins. An alias hides the table's name: with orTableName, "FROM t" matches t but "FROM t AS
// x" matches only x.
const TableFactor* Search(const TableFactor& factor, const std::string& alias, bool orTableName) {
    switch (factor.kind) {
        case TableFactor::Kind::Table:
            if (server::NamesEqual(factor.alias, alias) ||
                (orTableName && factor.alias.empty() && server::NamesEqual(factor.name.object(), alias)))
                return &factor;
            return nullptr;
        case TableFactor::Kind::Derived:
        case TableFactor::Kind::Function:
            return nullptr;
        case TableFactor::Kind::Joined:
            if (const TableFactor* found = factor.left ? Search(*factor.left, alias, orTableName) : nullptr)
                return found;
            for (const auto& join : factor.joins)
                if (const TableFactor* found = join.factor ? Search(*join.factor, alias, orTableName) : nullptr)
                    return found;
            return nullptr;
    }
    return nullptr;
}

}  // namespace

// Matches written aliases only, so an unaliased table gives null here. The result points into the
// statement's own tree and lives no longer than it.
const TableFactor* Executor::FindAlias(const std::vector<TableFactorPtr>& from, const std::string& alias) {
    for (const auto& factor : from)
        if (const TableFactor* found = Search(*factor, alias, false)) return found;
    return nullptr;
}

void Executor::RunUpdateFrom(const UpdateStmt& stmt, const DataTarget& target, const std::vector<ColumnInfo>& columns) {
    bool named = false;
    // An unaliased mention of the target counts too: it is the row being updated, not a second
    // copy of the table.
    for (const auto& factor : stmt.from) named = named || Search(*factor, target.alias, true) != nullptr;
    SqliteTranslator translator(*this);
    translator.ResolveColumnsIn(stmt.table, stmt.from);
    const std::string alias = QuoteName(target.alias);
    // in the order of the SQL text: the values, the sources, the filter, the count
    std::string select = "SELECT " + alias + ".rowid AS \"$rid\"";
    std::vector<std::string> assigned;
    for (std::size_t i = 0; i < stmt.sets.size(); ++i) {
        const Assignment& set = stmt.sets[i];
        if (!set.variable.empty()) throw errors::NotSupported("SET @variable inside UPDATE");
        const ColumnInfo* info = nullptr;
        for (const auto& column : columns)
            if (server::NamesEqual(column.name, set.column.object())) info = &column;
        if (!info) throw errors::UpdateColumnNotFound(set.column.object());
        if (info->identity) throw errors::CannotUpdateIdentity(info->name);
        const std::string current = alias + "." + QuoteName(info->name);
        const std::string value = translator.Expression(*set.value);
        const auto valueType = translator.TypeOf(*set.value);
        ColumnTarget store = StoreTarget(*info, target.table, true);
        std::string computed;
        // A compound operator becomes arithmetic on the current column: for "price += 5",
        // substr(0, 1) gives "+" and the operands are price and 5.
        if (set.op == "=")
            computed = value;
        else
            computed = SqliteTranslator::ArithmeticSql(
                set.op.substr(0, 1), current, value,
                ArithmeticLetter(ArithmeticType(set.op[0], store.type, valueType), set.op[0]));
        if (set.op == "=") CheckValueType(store, valueType);
        // Names the value by its position. Every assignment either throws or reaches the push
        // below, so "$v1" belongs to assigned[1].
        select += ", " + StoreSql(store, computed) + " AS " + QuoteName("$v" + std::to_string(i));
        assigned.push_back(info->name);
    }
    select += " FROM ";
    // Without this, "UPDATE t ... FROM s" would have no t to take rowids from; it selects from t,
    // s and leaves the matching to WHERE.
    if (!named) select += QuoteName(target.table) + " AS " + alias + ", ";
    for (std::size_t i = 0; i < stmt.from.size(); ++i)
        select += (i ? ", " : "") + translator.TableSourceSql(*stmt.from[i]);
    if (stmt.where) select += " WHERE " + translator.Expression(*stmt.where);
    // SQLite reads a negative LIMIT as no limit at all, hence the floor of 0.
    if (stmt.top) select += " LIMIT max(0, " + translator.Expression(*stmt.top) + ")";
    const std::string table = QuoteName(target.table);
    std::string sql = "WITH \"$dbu_changes\" AS MATERIALIZED (" + select + ") UPDATE " + table + " SET ";
    for (std::size_t i = 0; i < assigned.size(); ++i)
        sql += (i ? ", " : "") + QuoteName(assigned[i]) + " = (SELECT " + QuoteName("$v" + std::to_string(i)) +
               " FROM \"$dbu_changes\" WHERE \"$rid\" = " + table + ".rowid LIMIT 1)";
    // Without this filter, target rows that matched nothing would get NULL, the result of an empty
    // subquery.
    sql += " WHERE rowid IN (SELECT \"$rid\" FROM \"$dbu_changes\")";
    Prepare(translator);
    try {
        Query(m_session.Sqlite(), sql, translator.Binds()).Run();
    } catch (const engine::EngineError& error) {
        // SQLite checks unique keys row by row, so exchanging keys 1 and 2 fails here although the
        // final rows would be unique.
        if (!IsDuplicateKey(error)) throw;
        Count(UpdateKeysSetWise(m_session, {target.table, assigned, select, translator.Binds(), StatementsStepping()},
                                error));
        return;
    }
    Count(sqlite3_changes(m_session.Db()));
}

}  // namespace sqlstore::local::tsql
