/*
 * Keeps the temporary tables behind functions' table variables for reuse between calls.
 * PrepareFunctionTables walks a function's body and the functions it reads, and makes a free table
 * for each table variable before a statement starts to step. PooledTable then hands out a free
 * table or makes one, and ReleasePooled empties it and puts its identity seed back before it is
 * free again. DropPool removes them all. The state shared by these methods is m_tablePool, a list
 * of entries per function and variable.
 */
#include "libs/sqlstore/local/tsql/exec/Executor.h"

#include <sqlite3.h>

#include <functional>
#include <set>

#include "libs/sqlstore/local/tsql/catalog/Query.h"

namespace sqlstore::local::tsql {

namespace {

// Calls f for each statement of the list and every statement inside their control flow.
void ForEachStatement(const std::vector<StmtPtr>& statements, const std::function<void(const Stmt&)>& f) {
    // A std::function, since a plain lambda cannot call itself by name. f sees a statement before
    // the ones inside it.
    std::function<void(const Stmt&)> visit = [&](const Stmt& stmt) {
        f(stmt);
        switch (stmt.kind) {
            case StmtKind::Block:
                for (const auto& inner : static_cast<const BlockStmt&>(stmt).statements) visit(*inner);
                break;
            case StmtKind::If: {
                // An ELSE IF chain is walked along, not down: it may be thousands long.
                const Stmt* link = &stmt;
                // Each THEN branch is visited from this loop, so the recursion grows with nesting
                // and not with the length of the chain. For IF a, ELSE IF b, ELSE c it visits the
                // branches of a and b and stops at c.
                for (; link && link->kind == StmtKind::If; link = static_cast<const IfStmt&>(*link).otherwise.get())
                    visit(*static_cast<const IfStmt&>(*link).then);
                // Not null only when the chain ends in a plain ELSE.
                if (link) visit(*link);
                break;
            }
            case StmtKind::While:
                visit(*static_cast<const WhileStmt&>(stmt).body);
                break;
            case StmtKind::TryCatch:
                for (const auto& inner : static_cast<const TryCatchStmt&>(stmt).tryBody) visit(*inner);
                for (const auto& inner : static_cast<const TryCatchStmt&>(stmt).catchBody) visit(*inner);
                break;
            default:
                break;
        }
    };
    for (const auto& stmt : statements) visit(*stmt);
}

// Calls f for each DECLARE @t TABLE of the statements, control flow included.
void ForEachTableDeclaration(const std::vector<StmtPtr>& statements,
                             const std::function<void(const VariableDecl&)>& f) {
    ForEachStatement(statements, [&](const Stmt& stmt) {
        if (stmt.kind != StmtKind::Declare) return;
        // One DECLARE may hold scalars and tables together; decl.table is set for the tables
        // alone.
        for (const auto& decl : static_cast<const DeclareStmt&>(stmt).variables)
            if (decl.table) f(decl);
    });
}

// Declared ahead because the two functions call each other: a derived table holds a query, and a
// query holds factors.
void FactorFunctions(const TableFactor& factor, std::vector<const Name*>& out);

// Covers the WITH queries and the FROM of each core. Subqueries inside expressions are not walked.
void SelectFunctions(const Select& select, std::vector<const Name*>& out) {
    for (const auto& table : select.with) SelectFunctions(*table.select, out);
    for (const auto& core : select.cores)
        for (const auto& factor : core.from) FactorFunctions(*factor, out);
}

void FactorFunctions(const TableFactor& factor, std::vector<const Name*>& out) {
    switch (factor.kind) {
        case TableFactor::Kind::Function:
            // The pointer leads into the syntax tree, so the list may not outlive the statements
            // it was made from.
            out.push_back(&factor.name);
            break;
        case TableFactor::Kind::Derived:
            SelectFunctions(*factor.select, out);
            break;
        case TableFactor::Kind::Joined:
            FactorFunctions(*factor.left, out);
            for (const auto& join : factor.joins) FactorFunctions(*join.factor, out);
            break;
        case TableFactor::Kind::Table:
            break;
    }
}

// The table-valued functions the statements read in FROM (SELECT, INSERT ... SELECT).
void StatementFunctions(const std::vector<StmtPtr>& statements, std::vector<const Name*>& out) {
    ForEachStatement(statements, [&](const Stmt& stmt) {
        if (stmt.kind == StmtKind::Select)
            SelectFunctions(*static_cast<const SelectStmt&>(stmt).select, out);
        else if (stmt.kind == StmtKind::Insert)
            if (const auto& select = static_cast<const InsertStmt&>(stmt).select) SelectFunctions(*select, out);
    });
}

}  // namespace

// The function is part of the key, so two functions that both declare @t do not share tables.
std::string Executor::PoolKey(const std::string& function, const std::string& variable) {
    return function + ":" + variable;
}

// Asks about every statement of the connection, not just this executor's. SQLite calls a statement
// busy once it has been stepped and has neither finished nor been reset.
bool Executor::StatementsStepping() {
    sqlite3* db = m_session.Db();
    for (sqlite3_stmt* stmt = sqlite3_next_stmt(db, nullptr); stmt; stmt = sqlite3_next_stmt(db, stmt))
        if (sqlite3_stmt_busy(stmt)) return true;
    return false;
}

// An entry is marked as in use before its name is returned. A function that calls itself therefore
// gets a second table while the first still holds rows, and the list grows to the deepest use so
// far.
std::string Executor::PooledTable(const std::string& key, const std::string& variable, const CreateTableStmt& table) {
    auto& entries = m_tablePool[key];
    for (auto& entry : entries)
        if (!entry.inUse) {
            entry.inUse = true;
            return entry.table;
        }
    PoolEntry entry;
    entry.table = MakeTableVariable(variable, table);
    // Kept so that ReleasePooled can put the numbering back without the table's definition.
    for (const auto& column : table.columns)
        if (column.identity) entry.seeds.emplace_back(entry.table, column.identitySeed);
    entry.inUse = true;
    m_tablePool[key].push_back(entry);
    return entry.table;
}

void Executor::ReleasePooled(const std::string& key, const std::string& table) {
    const auto found = m_tablePool.find(key);
    // Nothing to do when the key is no longer there, as after DropPool.
    if (found == m_tablePool.end()) return;
    for (auto& entry : found->second) {
        if (entry.table != table) continue;
        // rows and identity values: as a table variable made anew; the statement is kept, as
        // the table is emptied after every call
        try {
            Query(m_session.Sqlite(), "DELETE FROM temp." + QuoteName(table)).Run();
        } catch (const engine::EngineError&) {
            // left as it is, as SQLite's own failure to empty it always was
        }
        // DELETE leaves SQLite's counter alone: after three rows the next call would begin at 4.
        // Removing the counter's row starts it at 1 again, and another seed is stored as the value
        // before it, so 100 is written as 99.
        if (!entry.seeds.empty()) {
            try {
                Query(m_session.Sqlite(), "DELETE FROM temp.sqlite_sequence WHERE name = ?", {SqlValue::Text(table)})
                    .Run();
                for (const auto& [name, seed] : entry.seeds)
                    if (seed != 1)
                        Query(m_session.Sqlite(), "INSERT INTO temp.sqlite_sequence (name, seq) VALUES (?, ?)",
                              {SqlValue::Text(name), SqlValue::Int(seed - 1)})
                            .Run();
            } catch (const engine::EngineError&) {
                continue;  // stays in use: never handed out with a wrong seed
            }
        }
        entry.inUse = false;
    }
}

// Leaves one free table for each table variable that the function, or a function it reads, will
// need.
void Executor::PrepareFunctionTables(const StoredModule& module, int depth) {
    // Tables are made ahead only while no statement steps. The depth limit ends the walk for
    // functions that read each other in a circle; levels 0 to 8 are prepared.
    if (depth > 8 || StatementsStepping()) return;
    const CreateModuleStmt& function = *module.create;
    const std::string key = FunctionKey(module);
    auto prepare = [&](const std::string& variable, const CreateTableStmt& table) {
        const std::string poolKey = PoolKey(key, variable);
        auto& entries = m_tablePool[poolKey];
        // One free table is enough, so a repeated call makes nothing new.
        for (const auto& entry : entries)
            if (!entry.inUse) return;
        // made from the batch's own frame: the table outlives no frame but the pool
        const std::string made = PooledTable(poolKey, variable, table);
        // PooledTable returns the table as in use, so it is released at once to be free for the
        // call to come.
        ReleasePooled(poolKey, made);
    };
    if (function.returnTable) prepare(function.returnTable->table.object(), *function.returnTable);
    ForEachTableDeclaration(function.body, [&](const VariableDecl& decl) { prepare(decl.name, *decl.table); });
    std::vector<const Name*> inner;
    StatementFunctions(function.body, inner);
    if (function.query) SelectFunctions(*function.query, inner);
    for (const Name* name : inner) {
        const auto found = FindModule(m_tableFunctionLookups, *name,
                                      {server::ObjectType::InlineTableFunction, server::ObjectType::TableFunction});
        // A function that reads itself is skipped here, as its own tables have just been prepared.
        if (found && found.get() != &module) PrepareFunctionTables(*found, depth + 1);
    }
}

void Executor::DropPool() {
    std::vector<std::string> tables;
    for (const auto& [key, entries] : m_tablePool)
        for (const auto& entry : entries) tables.push_back(entry.table);
    // The names are copied out first because clearing destroys the entries. The pool is empty
    // before the tables go, so it never lists a table already dropped.
    m_tablePool.clear();
    DropSessionTables(std::move(tables));
}

}  // namespace sqlstore::local::tsql
