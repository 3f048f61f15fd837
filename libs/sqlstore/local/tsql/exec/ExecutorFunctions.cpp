/*
 * Resolves user functions and runs their bodies. PrepareFunctionCall must come first: it looks the
 * function up, checks permission and files it in m_functionsById under its object id.
 * CallUserFunction later needs just that id, and RunFunctionCall wraps the body in a scope of its
 * own, with m_functionDepth raised meanwhile.
 */
#include "libs/sqlstore/local/tsql/exec/Executor.h"

#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"

namespace sqlstore::local::tsql {

std::optional<std::int64_t> Executor::ScalarFunction(const Name& name, bool viaView) {
    // user functions are called with their schema
    if (name.parts.size() < 2) return std::nullopt;
    const auto module =
        PrepareFunctionCall(m_functionLookups, name, {server::ObjectType::ScalarFunction}, "EXECUTE", viaView);
    if (!module) return std::nullopt;
    return module->objectId;
}

std::shared_ptr<const Executor::StoredModule> Executor::PrepareFunctionCall(
    std::map<std::string, std::shared_ptr<const StoredModule>>& lookups, const Name& name,
    std::initializer_list<server::ObjectType> types, const char* permission, bool viaView) {
    auto module = FindModule(lookups, name, types);
    if (!module) return nullptr;
    const std::string schema = module->create->name.schema().empty() ? "dbo" : module->create->name.schema();
    const bool chained = SchemaOwnedByDbo(schema);
    // The permission check is skipped only when the call comes through a view and dbo owns the
    // function's schema; either condition alone is not enough.
    if (!viaView || !chained) RequireObjectPermission(permission, schema, module->create->name.object());
    m_functionsById[module->objectId] = PreparedFunction{module, chained, m_schemaCookie};
    PrepareFunctionTables(*module);
    return module;
}

// Runs the body and converts what it returned to the declared return type.
SqlValue Executor::CallUserFunction(std::int64_t objectId, const std::vector<SqlValue>& args) {
    SqlValue result;
    const CreateModuleStmt* called = nullptr;
    RunFunctionCall(objectId, args, [&](const StoredModule& module) {
        called = module.create.get();
        // Cleared first, so that a value left by an earlier call can't pass for this one's result.
        m_returnValue = SqlValue::Null();
        RunModuleList(module, called->body);
        result = m_returnValue;
    });
    return ConvertValue(result, called->returns, true, m_session.options.dateFormat);
}

void Executor::RunFunctionCall(std::int64_t objectId, const std::vector<SqlValue>& args,
                               const std::function<void(const StoredModule&)>& body) {
    const auto it = m_functionsById.find(objectId);
    if (it == m_functionsById.end()) throw errors::FunctionOutsideItsBatch();
    // held for the call: a statement of the body may prepare the function again
    const std::shared_ptr<const StoredModule> module = it->second.module;
    // The frame is built before the scope is entered, so a failure while building it leaves no
    // scope or depth to undo.
    EnterScope(FunctionFrame(it->second, args));
    ++m_functionDepth;
    try {
        body(*module);
    } catch (...) {
        --m_functionDepth;
        LeaveScope();
        throw;
    }
    --m_functionDepth;
    LeaveScope();
}

}  // namespace sqlstore::local::tsql
