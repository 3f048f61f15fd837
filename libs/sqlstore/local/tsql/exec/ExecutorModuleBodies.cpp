#include "libs/sqlstore/local/tsql/exec/Executor.h"

#include "libs/sqlstore/local/tsql/catalog/Query.h"
#include "libs/sqlstore/local/tsql/syntax/Nesting.h"

// A function's body runs once per row of the statement that calls it: its statements that read
// nothing but variables (RETURN, SET, DECLARE, IF, WHILE on expressions of them) run from the
// translations its module keeps, without translating again. Such a statement that fails runs
// again as RunStatement runs it, so that its error and what follows it are the usual ones;
// they change nothing but variables, so running one again is safe.
namespace sqlstore::local::tsql {

Executor::Flow Executor::RunModuleList(const StoredModule& module, const std::vector<StmtPtr>& statements) {
    for (const auto& stmt : statements) {
        const Flow flow = RunModuleStatement(module, *stmt);
        if (flow != Flow::Next) return flow;
    }
    return Flow::Next;
}

const CompiledExpression* Executor::Compiled(const StoredModule& module, const Expr& expr, ExpressionUse use) {
    const CompiledExpression* compiled = module.expressions.Find(*this, expr, use);
    if (!compiled) return nullptr;
    // a variable declared in one branch or another may have another type in this call
    const auto& variables = Top().variables;
    for (const auto& [name, type] : compiled->variableTypes) {
        const auto found = variables.find(name);
        if (found == variables.end() ? type.has_value() : !SameType(found->second.type, type)) return nullptr;
    }
    return compiled;
}

SqlValue Executor::RunCompiled(const CompiledExpression& compiled) {
    std::vector<SqlValue> binds;
    binds.reserve(compiled.values.size());
    for (const auto& value : compiled.values)
        binds.push_back(value.systemVariable ? SystemVariableValue(value.name) : VariableValue(value.name));
    Query query(m_session.Sqlite(), compiled.sql, binds);
    if (!query.Step()) return SqlValue::Null();
    return query.Column(0);
}

bool Executor::ModuleCondition(const StoredModule& module, const Expr& expr) {
    if (const CompiledExpression* compiled = Compiled(module, expr, ExpressionUse::Condition)) {
        try {
            return RunCompiled(*compiled).IsTrue();
        } catch (const engine::EngineError&) {
            // the usual evaluation gives the error
        }
    }
    return Condition(expr);
}

Executor::Flow Executor::RunModuleStatement(const StoredModule& module, const Stmt& stmt) {
    switch (stmt.kind) {
        case StmtKind::Block: {
            const NestingLevel level;
            CountStatement();
            return RunModuleList(module, static_cast<const BlockStmt&>(stmt).statements);
        }
        case StmtKind::If: {
            // as RunOne: each ELSE IF link counted as the statement it is
            const NestingLevel level;
            CountStatement();
            const auto* link = &static_cast<const IfStmt&>(stmt);
            while (true) {
                if (ModuleCondition(module, *link->condition)) return RunModuleStatement(module, *link->then);
                if (!link->otherwise) return Flow::Next;
                if (link->otherwise->kind != StmtKind::If) return RunModuleStatement(module, *link->otherwise);
                link = &static_cast<const IfStmt&>(*link->otherwise);
                CountStatement();
            }
        }
        case StmtKind::While: {
            const NestingLevel level;
            CountStatement();
            const auto& loop = static_cast<const WhileStmt&>(stmt);
            while (ModuleCondition(module, *loop.condition)) {
                const Flow flow = RunModuleStatement(module, *loop.body);
                if (flow == Flow::Break) break;
                if (flow == Flow::Return) return flow;
            }
            return Flow::Next;
        }
        case StmtKind::Return: {
            const auto& ret = static_cast<const SimpleStmt&>(stmt);
            if (!MayCountStatement()) break;
            SqlValue value = SqlValue::Null();
            if (ret.value) {
                const CompiledExpression* compiled = Compiled(module, *ret.value, ExpressionUse::Value);
                if (!compiled) break;
                try {
                    value = RunCompiled(*compiled);
                } catch (const engine::EngineError&) {
                    break;
                }
            }
            CountStatement();
            m_returnValue = std::move(value);
            m_session.error = 0;
            return Flow::Return;
        }
        case StmtKind::SetVariable: {
            const auto& set = static_cast<const SetVariableStmt&>(stmt);
            if (set.op != "=" || !MayCountStatement()) break;
            const CompiledExpression* compiled = Compiled(module, *set.value, ExpressionUse::Value);
            if (!compiled) break;
            try {
                Assign(set.name, RunCompiled(*compiled), compiled->type);
            } catch (const engine::EngineError&) {
                break;  // nothing assigned: the usual run gives the error
            }
            CountStatement();
            m_session.error = 0;
            return Flow::Next;
        }
        case StmtKind::Declare: {
            const auto& declare = static_cast<const DeclareStmt&>(stmt);
            if (!MayCountStatement()) break;
            // every variable checked and its value found before any is declared: a failure
            // leaves the frame as it was for the usual run
            std::vector<std::pair<const VariableDecl*, Variable>> declared;
            bool fast = true;
            try {
                for (const auto& decl : declare.variables) {
                    if (decl.table || Top().variables.count(decl.name)) {
                        fast = false;
                        break;
                    }
                    for (const auto& [earlier, variable] : declared)
                        if (apputil::EqualsNoCase(earlier->name, decl.name)) fast = false;
                    if (!fast) break;
                    CheckDataType(decl.type);
                    Variable variable;
                    variable.type = decl.type;
                    if (decl.init) {
                        const CompiledExpression* compiled = Compiled(module, *decl.init, ExpressionUse::Value);
                        if (!compiled) {
                            fast = false;
                            break;
                        }
                        variable.value = ToVariable(RunCompiled(*compiled), compiled->type, decl.type);
                    }
                    declared.emplace_back(&decl, std::move(variable));
                }
            } catch (const engine::EngineError&) {
                fast = false;
            }
            if (!fast) break;
            CountStatement();
            for (auto& [decl, variable] : declared) Top().variables.emplace(decl->name, std::move(variable));
            m_session.error = 0;
            return Flow::Next;
        }
        default:
            break;
    }
    return RunStatement(stmt);
}

}  // namespace sqlstore::local::tsql
