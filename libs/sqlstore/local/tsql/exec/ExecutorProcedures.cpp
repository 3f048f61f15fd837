/*
 * Finds, checks and calls stored modules. A definition is parsed when first needed and kept by
 * object id for as long as its stored text stays the same, while look-ups by name are kept in
 * separate maps. At CREATE, bodies are translated and compiled by SQLite without being run, and
 * functions are also searched for side effects. A call builds a Frame from the arguments, enters
 * it, runs the body and leaves it again. Output values are read before the frame goes and assigned
 * to the caller's variables afterwards.
 */
#include "libs/sqlstore/local/tsql/types/TextCase.h"
#include "libs/sqlstore/local/tsql/exec/Executor.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>

#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/tsql/syntax/Parser.h"
#include "libs/sqlstore/local/tsql/catalog/Query.h"
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"
#include "libs/sqlstore/local/tsql/translate/SqliteTranslator.h"

namespace sqlstore::local::tsql {

namespace {

constexpr std::size_t kMaxNestLevel = 32;
// Names looked up by EXEC kept at once; past that the kept ones are dropped.
constexpr std::size_t kKeptProcedureNames = 256;

// Errors of names and text that an inner scope meets only when it runs: they end that
// scope (the procedure, the dynamic batch) and the caller goes on, as on the server.
bool EndsTheScope(const engine::EngineError& error) {
    // RunScope asks this to choose between an error the caller survives and one that goes on up
    // unchanged.
    switch (error.nativeError()) {
        case 208:
        case 207:
        case 209:
        case 102:
        case 156:
        case 105:
        case 137:
        case 1087:
        case 195:
        case 4121:
            return true;
        default:
            return false;
    }
}

// Answers a body's variables while it is checked at CREATE: they have no value yet.
class CreateTimeContext : public TranslationContext {
public:
    explicit CreateTimeContext(TranslationContext& outer) : m_outer(outer) {}
    // NULL is enough because the statement is only compiled, never stepped; questions about names
    // go to the outer context, so they resolve as they would in a real run.
    SqlValue VariableValue(const std::string&) override { return SqlValue::Null(); }
    SqlValue SystemVariableValue(const std::string& name) override { return m_outer.SystemVariableValue(name); }
    SqlValue ParameterValue(int) override { return SqlValue::Null(); }
    std::string CurrentDatabase() const override { return m_outer.CurrentDatabase(); }
    bool IsUserFunction(const Name& name) override { return m_outer.IsUserFunction(name); }
    bool DatabaseExists(const std::string& name) const override { return m_outer.DatabaseExists(name); }
    bool IsCataloguedTable(const std::string& name) override { return m_outer.IsCataloguedTable(name); }

private:
    // Borrowed, not owned: the outer context must outlive this object, as it does in CheckColumns,
    // where this lives on the stack.
    TranslationContext& m_outer;
};

// SQLite's compile of the statement: a column that a table which exists does not have is an
// error at CREATE; a table that does not exist yet is resolved when the statement runs.
void CheckColumns(Session& session, TranslationContext& context,
                  const std::function<std::string(SqliteTranslator&)>& sql) {
    CreateTimeContext checking(context);
    SqliteTranslator translator(checking);
    std::string text;
    try {
        text = sql(translator);
    } catch (const engine::EngineError&) {
        // Text that cannot be translated yet is not an error of CREATE; the statement is simply
        // left unchecked.
        return;
    }
    // A statement that reads views is not compiled here, because the views would have to be
    // refreshed first, as CheckModule does for a view's own query.
    if (!translator.Views().empty()) return;
    try {
        // Constructing the query compiles it, which is the whole check; no row is ever read.
        Query query(session.Sqlite(), text, translator.Binds());
    } catch (const engine::EngineError& error) {
        const errors::ServerError numbered = Trimmed(error);
        // Only this number stops the CREATE. Other compile errors, a table that is still absent
        // among them, are dropped.
        if (numbered.nativeError() == 207) throw numbered;
    }
}

// Walks nested statements and compiles the queries and conditions it finds. Kinds not listed here
// pass unchecked, so a new statement kind that holds other statements needs its own case for its
// body to be reached.
void CheckBody(Session& session, TranslationContext& context, const Stmt& stmt) {
    switch (stmt.kind) {
        case StmtKind::Select: {
            const Select& select = *static_cast<const SelectStmt&>(stmt).select;
            if (select.cores.size() == 1 && select.cores[0].into) return;
            CheckColumns(session, context, [&](SqliteTranslator& translator) { return translator.SelectSql(select); });
            break;
        }
        case StmtKind::Block:
            for (const auto& inner : static_cast<const BlockStmt&>(stmt).statements)
                CheckBody(session, context, *inner);
            break;
        case StmtKind::If: {
            const Stmt* link = &stmt;
            // Follows the ELSE IF chain in a loop, so a long chain does not deepen the recursion.
            // After it, link is the final ELSE branch, or null if there is none.
            for (; link && link->kind == StmtKind::If; link = static_cast<const IfStmt&>(*link).otherwise.get()) {
                const auto& branch = static_cast<const IfStmt&>(*link);
                // SQLite compiles statements, not bare expressions, so the condition is wrapped in
                // a SELECT.
                CheckColumns(session, context, [&](SqliteTranslator& translator) {
                    return "SELECT " + translator.Expression(*branch.condition);
                });
                CheckBody(session, context, *branch.then);
            }
            if (link) CheckBody(session, context, *link);
            break;
        }
        case StmtKind::While: {
            const auto& loop = static_cast<const WhileStmt&>(stmt);
            CheckColumns(session, context, [&](SqliteTranslator& translator) {
                return "SELECT " + translator.Expression(*loop.condition);
            });
            CheckBody(session, context, *loop.body);
            break;
        }
        case StmtKind::TryCatch:
            for (const auto& inner : static_cast<const TryCatchStmt&>(stmt).tryBody)
                CheckBody(session, context, *inner);
            for (const auto& inner : static_cast<const TryCatchStmt&>(stmt).catchBody)
                CheckBody(session, context, *inner);
            break;
        default:
            break;
    }
}

// What a function's body may not do, refused when it is made.
[[noreturn]] void Refuse(const std::string& what) {
    throw errors::SideEffectInFunction(what);
}

// Recurses through blocks, branches, loops and TRY/CATCH, so a forbidden statement is refused even
// where it could never be reached. The first one found throws.
void RefuseSideEffects(const Stmt& stmt) {
    // A table variable is the one target a function may change: "@t" passes, while "dbo.t" and
    // "#t" are refused.
    auto local = [](const Name& table) { return !table.parts.empty() && table.object().rfind('@', 0) == 0; };
    switch (stmt.kind) {
        // Refuse never returns, so the cases that always call it need no break.
        case StmtKind::Print:
            Refuse("PRINT");
        case StmtKind::Raiserror:
            Refuse("RAISERROR");
        case StmtKind::ExecString:
            Refuse("EXECUTE STRING");
        case StmtKind::Transaction:
            Refuse(static_cast<const TransactionStmt&>(stmt).action + " TRANSACTION");
        case StmtKind::Insert:
            if (!local(static_cast<const InsertStmt&>(stmt).table)) Refuse("INSERT");
            break;
        case StmtKind::Select: {
            const Select& select = *static_cast<const SelectStmt&>(stmt).select;
            bool assigns = !select.cores.empty() && select.cores.front().into.has_value();
            for (const auto& core : select.cores)
                for (const auto& item : core.items) assigns = assigns || !item.assignTo.empty();
            // A SELECT that assigns nothing would send rows to the client from inside a function:
            // "SELECT @n = 1" passes, "SELECT 1" is refused.
            if (!assigns) throw errors::SelectInFunction();
            break;
        }
        case StmtKind::Update:
            if (!local(static_cast<const UpdateStmt&>(stmt).table)) Refuse("UPDATE");
            break;
        case StmtKind::Delete:
            if (!local(static_cast<const DeleteStmt&>(stmt).table)) Refuse("DELETE");
            break;
        case StmtKind::CreateTable:
        case StmtKind::AlterTable:
        case StmtKind::DropObjects:
        case StmtKind::CreateIndex:
        case StmtKind::Truncate:
            Refuse(stmt.leadWord.empty() ? std::string("DDL") : Upper(stmt.leadWord));
        case StmtKind::Block:
            for (const auto& inner : static_cast<const BlockStmt&>(stmt).statements) RefuseSideEffects(*inner);
            break;
        case StmtKind::If: {
            const Stmt* link = &stmt;
            for (; link && link->kind == StmtKind::If; link = static_cast<const IfStmt&>(*link).otherwise.get())
                RefuseSideEffects(*static_cast<const IfStmt&>(*link).then);
            if (link) RefuseSideEffects(*link);
            break;
        }
        case StmtKind::While:
            RefuseSideEffects(*static_cast<const WhileStmt&>(stmt).body);
            break;
        case StmtKind::TryCatch:
            for (const auto& inner : static_cast<const TryCatchStmt&>(stmt).tryBody) RefuseSideEffects(*inner);
            for (const auto& inner : static_cast<const TryCatchStmt&>(stmt).catchBody) RefuseSideEffects(*inner);
            break;
        default:
            break;
    }
}

}  // namespace

// Returns the parsed module, reusing the kept one while the stored text is unchanged. The
// comparison uses the text as stored, sealed for an encrypted object, so a hit does not need the
// readable definition. Callers share ownership, so replacing an entry does not destroy a module
// that is still in use.
std::shared_ptr<const Executor::StoredModule> Executor::LoadModule(const server::ProgrammableObject& object) {
    const std::string& stored = object.isEncrypted ? object.sealedDefinition : object.definition;
    const auto cached = m_modules.find(object.objectId);
    if (cached != m_modules.end() && cached->second->stored == stored) return cached->second;
    auto module = std::make_shared<StoredModule>();
    module->stored = stored;
    module->definition = m_session.Database().Objects().Definition(object);
    module->objectId = object.objectId;
    module->name = object.schema + "." + object.name;
    // stored texts were parsed at CREATE: they parse again under the options they were made with
    Parser parser(module->definition, ParseOptions{true});
    auto statements = parser.ParseBatch();
    // The stored text must be exactly one CREATE of a module; this check is also what makes the
    // cast below valid.
    if (statements.size() != 1 || statements[0]->kind != StmtKind::CreateModule)
        throw errors::DefinitionUnreadable(object.name);
    module->create.reset(static_cast<CreateModuleStmt*>(statements[0].release()));
    // Joins the id with a hash of the text, so that an altered function, which may keep its id,
    // gets a different key.
    module->functionKey =
        std::to_string(object.objectId) + ":" + std::to_string(std::hash<std::string>{}(module->definition));
    // Stored only once parsing has succeeded: a definition that cannot be read throws earlier and
    // leaves the map as it was.
    m_modules[object.objectId] = module;
    return module;
}

// Runs every check made at CREATE and reports a failure by throwing. Nothing of the module itself
// is executed.
void Executor::CheckModule(const CreateModuleStmt& stmt) {
    // No clause and CALLER are accepted. In the message OWNER and SELF stand bare, while anything
    // else is shown in quotes as a name.
    if (!stmt.executeAs.empty() && stmt.executeAs != "CALLER")
        throw errors::NotSupported("EXECUTE AS " + (stmt.executeAs == "OWNER" || stmt.executeAs == "SELF"
                                                        ? stmt.executeAs
                                                        : "'" + MessageText(stmt.executeAs) + "'"));
    for (const auto& inner : stmt.body) CheckBody(m_session, *this, *inner);
    if (stmt.objectKind == "FUNCTION" && !stmt.body.empty()) {
        for (const auto& inner : stmt.body) RefuseSideEffects(*inner);
        // The last statement of the outer block must itself be RETURN: a body ending in an IF
        // whose branches both return is still refused.
        const auto& block = static_cast<const BlockStmt&>(*stmt.body.front()).statements;
        if (block.empty() || block.back()->kind != StmtKind::Return) throw errors::FunctionMustEndWithReturn();
    }
    if (stmt.query && stmt.objectKind == "FUNCTION")
        Shape(stmt);  // an inline function's tables and columns must exist when it is made
    if (stmt.query && stmt.objectKind == "VIEW") {
        // a view's tables and columns must exist when it is made
        SqliteTranslator translator(*this);
        const std::string sql = translator.SelectSql(*stmt.query);
        // Must come before the compile below, since the new view's SQL may read other views.
        RefreshViews(translator);
        Query query(m_session.Sqlite(), sql, translator.Binds());
    }
}

// Gives null for anything that is not a view of the current database, including names of more than
// three parts. The pointer is not owned by the caller; the module held in the look-up map keeps it
// alive.
const CreateModuleStmt* Executor::View(const Name& name) {
    if (name.parts.size() > 3) return nullptr;
    const std::string database = m_session.Database().Name();
    if (!name.database().empty() && !server::NamesEqual(name.database(), database)) return nullptr;
    // a name already known as a table is no view (their names are one namespace): no
    // look-up in the catalogue for it
    if ((name.schema().empty() || server::NamesEqual(name.schema(), "dbo")) && m_tables.count(name.object()))
        return nullptr;
    const auto module = FindModule(m_viewLookups, name, {server::ObjectType::View});
    return module ? module->create.get() : nullptr;
}

// Finds a module by name among the given types, with dbo for a missing schema. An object of
// another type is kept as null under the same key, so one look-up map must always be used with the
// same set of types.
std::shared_ptr<const Executor::StoredModule> Executor::FindModule(
    std::map<std::string, std::shared_ptr<const StoredModule>>& lookups, const Name& name,
    std::initializer_list<server::ObjectType> types) {
    if (name.parts.size() > 3) return nullptr;
    const std::string database = m_session.Database().Name();
    if (!name.database().empty() && !server::NamesEqual(name.database(), database)) return nullptr;
    const std::string schema = name.schema().empty() ? "dbo" : name.schema();
    // Lower case lets different spellings share an entry: Orders in database Shop is kept as
    // "shop.dbo.orders".
    const std::string key = Lower(database + "." + schema + "." + name.object());
    auto it = lookups.find(key);
    if (it == lookups.end()) {
        std::shared_ptr<const StoredModule> module;
        const auto object = m_session.Database().Objects().Find(schema, name.object());
        if (object && std::find(types.begin(), types.end(), object->type) != types.end()) {
            module = LoadModule(*object);
        }
        // A miss is kept as well, so asking again for an unknown name does not read the catalogue.
        it = lookups.emplace(key, std::move(module)).first;
    }
    return it->second;
}

// Finds a procedure by name along with whether its schema belongs to dbo, or null. Names not found
// are kept too. The shared pointer lets a caller go on using its entry after the map has been
// cleared.
std::shared_ptr<const Executor::KnownProcedure> Executor::FindProcedure(const Name& name) {
    if (name.parts.size() > 3) return nullptr;
    auto& database = m_session.Database();
    if (!name.database().empty() && !server::NamesEqual(name.database(), database.Name())) return nullptr;
    const std::uint64_t generation = m_catalogueWatch.Generation(database);
    // Any change of the catalogue's generation drops all kept names, both found and missing, so a
    // procedure just created or altered is looked up afresh.
    if (generation != m_procedureGeneration) {
        m_procedureLookups.clear();
        m_procedureGeneration = generation;
    }
    const std::string schema = name.schema().empty() ? "dbo" : name.schema();
    const std::string key = Lower(database.Name() + "." + schema + "." + name.object());
    if (const auto known = m_procedureLookups.find(key); known != m_procedureLookups.end()) return known->second;
    std::shared_ptr<const KnownProcedure> procedure;
    auto object = database.Objects().Find(schema, name.object());
    if (object && object->type == server::ObjectType::Procedure) {
        // Asked before the next statement moves the object away, schema name included.
        const bool chained = KeptSchemaOwnedByDbo(object->schema);
        procedure = std::make_shared<const KnownProcedure>(KnownProcedure{std::move(*object), chained});
    }
    if (m_procedureLookups.size() >= kKeptProcedureNames) m_procedureLookups.clear();
    m_procedureLookups.emplace(key, procedure);
    return procedure;
}

// Keeps its own generation instead of sharing the one in FindProcedure: whichever ran first after
// a change would otherwise update it, and the other would go on using stale entries.
bool Executor::KeptSchemaOwnedByDbo(const std::string& schema) {
    const std::uint64_t generation = m_catalogueWatch.Generation(m_session.Database());
    if (generation != m_schemaOwnersGeneration) {
        m_schemaOwnedByDbo.clear();
        m_schemaOwnersGeneration = generation;
    }
    const std::string name = schema.empty() ? std::string("dbo") : schema;
    if (const auto known = m_schemaOwnedByDbo.find(name); known != m_schemaOwnedByDbo.end()) return known->second;
    const bool owned = SchemaOwnedByDbo(name);
    // schemas are few: the names asked about stay few unless they are made in a loop
    if (m_schemaOwnedByDbo.size() >= kKeptProcedureNames) m_schemaOwnedByDbo.clear();
    m_schemaOwnedByDbo.emplace(name, owned);
    return owned;
}

// Makes the next calls ask the catalogue again. Parsed modules may stay, because LoadModule
// compares their text before reusing them.
void Executor::ForgetStoredCode() {
    m_catalogueWatch.Forget();
    m_procedureLookups.clear();
    m_schemaOwnedByDbo.clear();
}

void Executor::EnterScope(Frame frame) {
    // the batch is level 0; a call from level 32 would be the 33rd
    if (m_frames.size() > kMaxNestLevel) throw errors::NestingLevelExceeded();
    // Pushed only after the depth check, so a refused call leaves the stack as it was. With the
    // batch alone the size is 1; at level 32 it is 33 and the next call throws.
    m_frames.push_back(std::move(frame));
}

// Ends the top frame and disposes of its tables. Everything needed from the frame is moved out
// first, because the frame is gone after the pop.
void Executor::LeaveScope() {
    std::vector<std::string> tables = std::move(Top().temporaryTables);
    const std::map<std::string, std::string> pooled = std::move(Top().pooled);
    // Pooled table variables go back to the pool under their key for reuse; only the others join
    // the tables to be dropped.
    for (const auto& [name, table] : Top().tableVariables)
        if (!pooled.count(table)) tables.push_back(table);
    m_frames.pop_back();
    for (const auto& [table, key] : pooled) ReleasePooled(key, table);
    DropSessionTables(std::move(tables));
}

// Queues the tables, then drops the whole queue if SQLite allows it. When a function runs inside a
// SELECT that is still stepping, its tables wait in m_pendingDrops until a later call, which may
// bring no tables of its own, finds nothing stepping.
void Executor::DropSessionTables(std::vector<std::string> tables) {
    m_pendingDrops.insert(m_pendingDrops.end(), std::make_move_iterator(tables.begin()),
                          std::make_move_iterator(tables.end()));
    if (m_pendingDrops.empty()) return;
    // SQLite refuses to drop a table while a statement of the connection steps
    if (StatementsStepping()) return;
    sqlite3* db = m_session.Db();
    for (const auto& table : m_pendingDrops) {
        server::RunSqliteScriptQuietly(db, "DROP TABLE IF EXISTS temp." + QuoteName(table));
        m_columns.erase(table);  // a table variable's columns are kept until it goes
    }
    m_pendingDrops.clear();
}

// Runs a body and decides how its errors reach the caller: as RaisedError when only this scope
// ends, otherwise as the numbered error itself.
Executor::Flow Executor::RunScope(const std::vector<StmtPtr>& statements) {
    try {
        return RunList(statements);
    } catch (const RaisedError&) {
        // An error already marked this way by an inner call passes through untouched; the handler
        // below would otherwise treat it as a new one.
        throw;
    } catch (const engine::EngineError& error) {
        const errors::ServerError numbered = Trimmed(error);
        // Under XACT_ABORT even the errors that would end only this scope are thrown on as
        // ordinary ones.
        if (!EndsTheScope(numbered) || m_session.options.xactAbort) throw numbered;
        throw RaisedError(numbered);
    }
}

void Executor::CallProcedure(const ExecStmt& stmt, const server::ProgrammableObject& object,
                             const std::vector<SqlValue>& args) {
    // Asks for the schema's owner directly rather than through the kept answers.
    CallProcedure(stmt, KnownProcedure{object, SchemaOwnedByDbo(object.schema)}, args);
}

// Matches arguments to parameters, runs the body in its own frame and hands back the outputs and
// the return status. The values in args are already evaluated and stand in the same order as
// stmt.args.
void Executor::CallProcedure(const ExecStmt& stmt, const KnownProcedure& procedureFound,
                             const std::vector<SqlValue>& args) {
    const server::ProgrammableObject& object = procedureFound.object;
    // This local shared pointer keeps the parsed body alive through the call, even if the
    // procedure alters itself and its entry in m_modules is replaced.
    const auto module = LoadModule(object);
    const CreateModuleStmt& procedure = *module->create;
    const auto& parameters = procedure.parameters;

    // which argument goes to which parameter
    std::vector<const ExecArgument*> given(parameters.size(), nullptr);
    // Remembers where each parameter's value stands in args, since named arguments may come in any
    // order: in "EXEC p @b = 2, @a = 1", parameter @a takes args[1].
    std::vector<std::size_t> argumentIndex(parameters.size(), 0);
    bool named = false;
    for (std::size_t i = 0; i < stmt.args.size(); ++i) {
        const ExecArgument& arg = stmt.args[i];
        std::size_t target = 0;
        if (arg.parameter.empty()) {
            // After one named argument, a positional one is an error, reported with its position
            // counted from 1: in "EXEC p @a = 1, 2" it is 2.
            if (named) throw errors::NamedParametersMustFollow(std::to_string(i + 1));
            if (i >= parameters.size()) throw errors::TooManyArguments(object.name);
            target = i;
        } else {
            named = true;
            // The size of the list means "not found", as no real index can reach it.
            target = parameters.size();
            for (std::size_t k = 0; k < parameters.size(); ++k)
                if (server::NamesEqual(parameters[k].name, arg.parameter)) target = k;
            if (target == parameters.size()) throw errors::NotAParameter(MessageText(arg.parameter), object.name);
        }
        given[target] = &arg;
        argumentIndex[target] = i;
    }

    Frame frame;
    frame.text = module->definition;
    frame.procedure = object.name;
    frame.chained = procedureFound.chained;
    std::vector<std::pair<std::string, std::string>> outputs;  // parameter, caller's variable
    for (std::size_t k = 0; k < parameters.size(); ++k) {
        const ModuleParameter& parameter = parameters[k];
        Variable variable;
        variable.type = parameter.type;
        const ExecArgument* arg = given[k];
        // A value given by the caller wins, then the parameter's default. Without either, only an
        // output parameter that the call mentions may go on, starting without a value; anything
        // else is reported as missing.
        if (arg && arg->value) {
            variable.value = ConvertValue(args[argumentIndex[k]], parameter.type, true, m_session.options.dateFormat);
        } else if (parameter.hasDefault) {
            // The new frame has not been entered yet, so the default is evaluated in the caller's
            // scope.
            variable.value =
                ConvertValue(Evaluate(*parameter.defaultValue), parameter.type, true, m_session.options.dateFormat);
        } else if (!parameter.output || !arg) {
            throw errors::ParameterMissing(object.name, parameter.name);
        }
        if (arg && arg->output) {
            if (!parameter.output) throw errors::NotAnOutputParameter(parameter.name);
            // The result has to be written back somewhere, so only a plain variable will do; a
            // constant or an expression is refused.
            if (!arg->value || arg->value->kind != ExprKind::Variable) throw errors::OutputOfConstant();
            outputs.emplace_back(parameter.name, arg->value->text);
        }
        frame.variables.emplace(parameter.name, std::move(variable));
    }

    // SET options made inside the call last until it ends
    const SessionOptions options = m_session.options;
    const int tranCount = m_session.tranCount;
    const std::size_t context = m_session.ImpersonationDepth();  // EXECUTE AS inside ends with the call
    // Stands outside the try on purpose: if the nesting limit throws, no frame was pushed, and
    // LeaveScope would remove the caller's.
    EnterScope(std::move(frame));
    std::vector<std::pair<std::string, SqlValue>> results;
    SqlValue status = SqlValue::Int(0);
    try {
        // This member is shared by all calls, so a value left by an earlier one must not become
        // this call's status.
        m_returnValue = SqlValue::Null();
        // The status stays 0 when the body ends without RETURN or returns no value; otherwise the
        // value is converted to int.
        if (RunScope(procedure.body) == Flow::Return && !m_returnValue.isNull())
            status = ConvertValue(m_returnValue, DataType{"int", {}, {}}, false);
        // Read while the procedure's frame is still on top, as the inner names mean nothing after
        // it. A body that throws never gets here, so the caller's variables keep their old values.
        for (const auto& [inner, outer] : outputs) results.emplace_back(outer, VariableValue(inner));
    } catch (...) {
        // Undoes the same three things as the normal path, in the same order; a change to one path
        // must be made in the other.
        LeaveScope();
        m_session.options = options;
        m_session.RevertTo(context);
        throw;
    }
    LeaveScope();
    m_session.options = options;
    m_session.RevertTo(context);
    // Done after LeaveScope, because these names belong to the caller and could also exist in the
    // procedure's own frame.
    for (const auto& [outer, value] : results) Assign(outer, value);
    if (!stmt.returnVariable.empty()) Assign(stmt.returnVariable, status);
    // A procedure must end with as many open transactions as it began with. One that begins a
    // transaction and leaves it open goes from 0 to 1 and raises this error, after its outputs and
    // status have been assigned.
    if (m_session.tranCount != tranCount)
        throw RaisedError(
            errors::TransactionCountMismatch(std::to_string(tranCount), std::to_string(m_session.tranCount)));
}

}  // namespace sqlstore::local::tsql
