/*
 * Runs table-valued functions and tells SQLite what columns they have. TableFunction resolves a
 * name while a statement is translated and registers the function, with Shape giving its parameter
 * count and column list. CallTableFunction later runs the function by its object id and returns
 * all its rows at once. FunctionFrame makes the scope a call runs in, with the arguments as
 * variables. The columns of a call's rows must stand in the order Shape gave them.
 */
#include "libs/sqlstore/local/tsql/exec/Executor.h"

#include <sqlite3.h>

#include <set>

#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/tsql/catalog/Query.h"
#include "libs/sqlstore/local/tsql/catalog/SqliteErrors.h"
#include "libs/sqlstore/local/tsql/types/TextCase.h"

// Table-valued user functions: inline ones run their query, multi-statement ones their body
// into the table they return; SQLite reaches both through TableFunctionModules.
namespace sqlstore::local::tsql {

// The counts must match exactly, as no default is filled in here: for two parameters, one argument
// is too few and three are too many. This also keeps args[k] in range in the loop below.
Executor::Frame Executor::FunctionFrame(const PreparedFunction& function, const std::vector<SqlValue>& args) {
    const StoredModule& module = *function.module;
    const auto& parameters = module.create->parameters;
    if (args.size() > parameters.size()) throw errors::TooManyArguments(module.name);
    if (args.size() < parameters.size()) throw errors::InsufficientArguments(module.name);
    Frame frame;
    frame.text = module.definition;
    frame.procedure = module.create->name.object();
    frame.function = FunctionKey(module);
    // found when the statement that calls it was prepared, unless a statement since may have
    // given the schema another owner
    const bool unchanged = function.schemaCookie && function.schemaCookie == m_schemaCookie;
    frame.chained = unchanged ? function.chained : SchemaOwnedByDbo(module.create->name.schema());
    for (std::size_t k = 0; k < parameters.size(); ++k) {
        Variable variable;
        variable.type = parameters[k].type;
        // Each argument is converted to its parameter's declared type, under the session's date
        // format, so the body sees the declared type whatever the caller passed.
        variable.value = ConvertValue(args[k], variable.type, true, m_session.options.dateFormat);
        frame.variables.emplace(parameters[k].name, std::move(variable));
    }
    return frame;
}

// A multi-statement function declares its columns, so they are read off; an inline one has just a
// query, which must be compiled to learn them. The statement is never stepped, so no row is read.
TableFunctionShape Executor::Shape(const CreateModuleStmt& function) {
    TableFunctionShape shape;
    shape.parameters = function.parameters.size();
    std::vector<std::string> names;
    std::vector<std::string> types;
    if (function.returnTable) {
        for (const auto& column : function.returnTable->columns) {
            names.push_back(column.name);
            types.push_back(DeclaredType(column.type));
        }
    } else {
        // the query's columns, read from SQLite's compile of it with the parameters unset
        Frame frame;
        frame.text = function.definition;
        frame.procedure = function.name.object();
        frame.chained = true;  // what the function may read is checked when it is called
        for (const auto& parameter : function.parameters)
            frame.variables.emplace(parameter.name, Variable{parameter.type, SqlValue::Null()});
        // The translator resolves the parameters through the current scope, so the frame goes in
        // before translation. It must come out on both paths, or the caller would go on inside the
        // function's scope; hence the catch that leaves it and throws again.
        EnterScope(std::move(frame));
        try {
            SqliteTranslator translator(*this);
            const std::string sql = translator.SelectSql(*function.query);
            // Follows the translation, since it works from what the translator has gathered, and
            // precedes the compile, which reads the views.
            RefreshViews(translator);
            const server::SqliteStatement compiled(m_session.Db(), sql, ThrowSqliteError);
            sqlite3_stmt* raw = compiled.handle();
            for (int c = 0; c < sqlite3_column_count(raw); ++c) {
                const char* name = sqlite3_column_name(raw, c);
                // SQLite gives a declared type only for a result that is a plain table column. For
                // an expression it is null, and the column is then declared without a type.
                const char* declared = sqlite3_column_decltype(raw, c);
                names.emplace_back(name ? name : "");
                types.emplace_back(declared ? declared : "");
            }
        } catch (...) {
            LeaveScope();
            throw;
        }
        LeaveScope();
    }
    std::set<std::string> seen;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The position in the message counts from 1, so the first column is reported as 1.
        if (names[i].empty()) throw errors::ViewColumnUnnamed(std::to_string(i + 1));
        // Names are compared in lower case: Id and ID are duplicates.
        if (!seen.insert(Lower(names[i])).second)
            throw errors::ViewColumnDuplicate(MessageText(names[i]), MessageText(function.name.object()));
        // every column compares text as the server's collation does
        shape.columns.push_back(QuoteName(names[i]) + (types[i].empty() ? "" : " " + types[i]) + TextCollationClause());
    }
    return shape;
}

// Gives nothing when the name is no table-valued function, which leaves the caller free to try
// something else.
std::optional<TableFunctionSource> Executor::TableFunction(const Name& name, bool viaView) {
    const auto module = PrepareFunctionCall(
        m_tableFunctionLookups, name, {server::ObjectType::InlineTableFunction, server::ObjectType::TableFunction},
        "SELECT", viaView);
    if (!module) return std::nullopt;
    TableFunctionSource source;
    // The callable holds module by reference, so it may be used only while this call lasts.
    source.table = m_tableFunctions.Register(m_session.Db(), m_session, module->objectId, module->definition,
                                             [&] { return Shape(*module->create); });
    source.parameters = module->create->parameters.size();
    source.name = module->name;
    return source;
}

// Rows are copied out inside the callback, because a function's table variable is emptied after
// every call.
std::vector<std::vector<SqlValue>> Executor::CallTableFunction(std::int64_t objectId,
                                                               const std::vector<SqlValue>& args) {
    std::vector<std::vector<SqlValue>> rows;
    RunFunctionCall(objectId, args, [&](const StoredModule& module) {
        const CreateModuleStmt& function = *module.create;
        std::string sql;
        std::vector<SqlValue> binds;
        if (function.returnTable) {
            const std::string& table = function.returnTable->table.object();
            // The returned table must exist before the body runs, as the body inserts into it.
            DeclareTable(table, *function.returnTable);
            m_returnValue = SqlValue::Null();
            RunModuleList(module, function.body);
            sql = "SELECT ";
            for (std::size_t i = 0; i < function.returnTable->columns.size(); ++i)
                sql += (i ? ", " : "") + QuoteName(function.returnTable->columns[i].name);
            // The rowid order returns the rows as they were inserted. The columns are named one by
            // one, in declared order, to agree with Shape.
            sql += " FROM temp." + QuoteName(TableVariable(table)) + " ORDER BY rowid";
        } else {
            SqliteTranslator translator(*this);
            sql = PrepareSelect(translator, *function.query);
            // Read after PrepareSelect, which is what fills in the values to bind.
            binds = translator.Binds();
        }
        Query query(m_session.Sqlite(), sql, binds);
        while (query.Step()) {
            std::vector<SqlValue> row;
            const int columns = query.ColumnCount();
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) row.push_back(query.Column(c));
            rows.push_back(std::move(row));
        }
    });
    return rows;
}

}  // namespace sqlstore::local::tsql
