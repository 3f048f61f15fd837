#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libs/apputil/CaseInsensitive.h"
#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/server/ProgrammableObjects.h"
#include "libs/sqlstore/local/tsql/syntax/Ast.h"
#include "libs/sqlstore/local/tsql/catalog/CatalogViews.h"
#include "libs/sqlstore/local/tsql/types/ColumnValue.h"
#include "libs/sqlstore/local/tsql/syntax/ParsedBatches.h"
#include "libs/sqlstore/local/tsql/catalog/Session.h"
#include "libs/sqlstore/local/tsql/translate/SqliteTranslator.h"
#include "libs/sqlstore/local/tsql/catalog/TableCatalog.h"
#include "libs/sqlstore/local/tsql/exec/TableFunctionModule.h"
#include "libs/sqlstore/local/tsql/exec/CompiledExpression.h"
#include "libs/sqlstore/local/tsql/exec/CatalogueWatch.h"
#include "libs/sqlstore/local/tsql/errors/ServerError.h"
#include "libs/sqlstore/local/tsql/exec/BatchObserver.h"

namespace sqlstore::local::tsql {

// A batch stopped by Executor::LimitStatements.
class StatementLimitReached : public engine::EngineError {
public:
    using engine::EngineError::EngineError;
};

// A system procedure's argument as text, and the check that enough were given (201 otherwise).
std::string SystemProcedureText(const SqlValue& value);
void RequireArguments(const std::string& name, const std::vector<SqlValue>& args, std::size_t count);

// Runs batches for one session: control flow, variables, messages and catalog statements
// itself; data statements translated to SQLite. An error anywhere fails the batch with
// engine::EngineError carrying T-SQL's message.
class Executor : public TranslationContext, public UserFunctionRunner {
public:
    explicit Executor(Session& session) : m_session(session) { m_session.userFunctions = this; }
    ~Executor() override { m_session.userFunctions = nullptr; }
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    engine::BatchResult Run(std::string_view batch, std::span<const engine::Value> params);
    // Stops each later batch with StatementLimitReached once it has run this many statements
    // (0: no limit), for programs that run batches of unknown text, a loop included.
    void LimitStatements(std::uint64_t count) { m_statementLimit = count; }
    // Later batches also tell the observer what they give, as it happens (null: nobody).
    void Observe(BatchObserver* observer) { m_observer = observer; }

    // TranslationContext
    SqlValue VariableValue(const std::string& name) override;
    SqlValue SystemVariableValue(const std::string& name) override;
    SqlValue ParameterValue(int index) override;
    std::string CurrentDatabase() const override;
    std::optional<DataType> VariableType(const std::string& name) override;
    std::optional<DataType> TableColumnType(const Name& table, const std::string& column) override;
    bool IsUserFunction(const Name& name) override;
    bool DatabaseExists(const std::string& name) const override;
    bool IsCataloguedTable(const std::string& name) override;
    const CreateModuleStmt* View(const Name& name) override;
    std::optional<std::int64_t> ScalarFunction(const Name& name, bool viaView) override;
    std::string TableVariable(const std::string& name) override;
    std::optional<TableFunctionSource> TableFunction(const Name& name, bool viaView) override;
    // UserFunctionRunner
    SqlValue CallUserFunction(std::int64_t objectId, const std::vector<SqlValue>& args) override;
    std::vector<std::vector<SqlValue>> CallTableFunction(std::int64_t objectId,
                                                         const std::vector<SqlValue>& args) override;

private:
    enum class Flow { Next, Break, Continue, Return };
    struct Variable {
        DataType type;
        SqlValue value;
    };
    struct Frame {
        std::map<std::string, Variable, apputil::CaseInsensitiveLess> variables;
        std::vector<SqlValue> params;
        std::map<std::string, Cursor, apputil::CaseInsensitiveLess> localCursors;
        std::vector<std::string> temporaryTables;  // #tables made in a call or dynamic batch
        std::map<std::string, std::string, apputil::CaseInsensitiveLess> tableVariables;  // @t: its SQLite table
        std::string_view text;                      // the batch or module text, for ERROR_LINE()
        std::string procedure;                      // the module running, for ERROR_PROCEDURE()
        std::string function;                       // a user function's body: its pool key's start (id and version)
        std::map<std::string, std::string> pooled;  // its table variables' SQLite tables: their pool keys
        bool chained = false;                       // a module of dbo's: its statements run on the owner's rights
    };

    void RunText(std::string_view batch, std::vector<SqlValue> params);
    // Runs statements in a frame of their own (a batch, a procedure's body).
    void RunInFrame(Frame frame, const std::vector<StmtPtr>& statements);
    Flow RunList(const std::vector<StmtPtr>& statements);
    // One statement under the error rules: a constraint, permission or RAISERROR error ends
    // only its statement (kept for the end of the batch), any other the batch.
    Flow RunStatement(const Stmt& stmt);
    // One more statement of the batch; throws StatementLimitReached past the limit.
    void CountStatement();
    Flow RunOne(const Stmt& stmt);
    static bool KeepsSchemaAndRights(const Stmt& stmt);

    // Executor.cpp
    // type: the expression's type on the server, when its form tells it.
    SqlValue Evaluate(const Expr& expr, std::optional<DataType>* type = nullptr);
    // The value as a variable of the target type holds it (T-SQL's conversion); an exact
    // number or a datetime2 of the source type made text keeps its digits.
    SqlValue ToVariable(const SqlValue& value, const std::optional<DataType>& source, const DataType& target);
    bool Condition(const Expr& expr);
    // Before a translated statement runs: its column names and reads checked, its catalog views filled.
    void Prepare(SqliteTranslator& translator);
    void RefreshViews(SqliteTranslator& translator);
    // The SELECT's SQLite text, with read permission checked and its catalog views filled.
    std::string PrepareSelect(SqliteTranslator& translator, const Select& select);
    void Declare(const DeclareStmt& stmt);
    void SetVariable(const SetVariableStmt& stmt);
    void Assign(const std::string& name, const SqlValue& value, const std::optional<DataType>& source = std::nullopt);
    void SetOption(const SetOptionStmt& stmt);
    void Print(const PrintStmt& stmt);
    void Raiserror(const RaiserrorStmt& stmt);
    void Exec(const ExecStmt& stmt);
    void ExecString(const ExecStringStmt& stmt);
    // The system procedures (ExecutorSystemProcedures.cpp, their one index). False: not one
    // this engine runs nor one of the server's that it refuses.
    bool ExecSystemProcedure(const ExecStmt& stmt, const std::string& name, const std::vector<SqlValue>& args);

public:
    // Each is called by its name in that index.
    void SpRoleMember(const ExecStmt& stmt, const std::string& name, const std::vector<SqlValue>& args);
    void SpServerRoleMember(const ExecStmt& stmt, const std::string& name, const std::vector<SqlValue>& args);
    void SpChangeDbOwner(const ExecStmt& stmt, const std::string& name, const std::vector<SqlValue>& args);
    void SpGrantDbAccess(const ExecStmt& stmt, const std::string& name, const std::vector<SqlValue>& args);
    void SpExecuteSql(const ExecStmt& stmt, const std::string& name, const std::vector<SqlValue>& args);
    void Rename(const ExecStmt& stmt, const std::string& name, const std::vector<SqlValue>& args);

private:
    void Use(const UseStmt& stmt);
    void AlterDatabase(const AlterDatabaseStmt& stmt);
    void Transaction(const TransactionStmt& stmt);
    // ROLLBACK of the session's transaction; table variables keep their rows (ExecutorTemporary.cpp).
    void Rollback();
    void Message(std::string text);
    void Count(long long rows);

    // ExecutorData.cpp
    struct DataTarget {
        std::string table;  // the user table's SQLite name
        std::string alias;  // the name the statement's other parts use for it
    };
    DataTarget ResolveTarget(const Name& name, const std::vector<TableFactorPtr>& from, const std::string& permission);
    // The WHERE of an UPDATE or DELETE: the cursor's row, the rows a FROM/TOP picks, or the plain filter.
    std::string RowFilter(SqliteTranslator& translator, const DataTarget& target, const std::string& currentOf,
                          const std::vector<TableFactorPtr>& from, const Expr* where, const Expr* top);
    ColumnTarget StoreTarget(const ColumnInfo& column, const std::string& table, bool update);
    // A DEFAULT's value as SQLite's SQL; T-SQL's errors for what a default may not hold.
    std::string DefaultSql(const Expr& value);
    // The value's SQL wrapped so that it is converted and checked for its column.
    static std::string StoreSql(const ColumnTarget& target, const std::string& value);
    void RunSelect(const SelectStmt& stmt);
    void RunInsert(const InsertStmt& stmt);
    void RunUpdate(const UpdateStmt& stmt);
    void RunDelete(const DeleteStmt& stmt);
    void RunTruncate(const TruncateStmt& stmt);
    void Drop(const DropStmt& stmt);
    void CreateModule(const CreateModuleStmt& stmt);
    std::string ExistingTable(const Name& name);
    // The SQLite name of a table of the current database (kept once found), or nullptr.
    const std::string* StoredTable(const std::string& object);
    // The table's columns, kept while no statement can have changed them.
    const std::vector<ColumnInfo>& Columns(const std::string& table);
    void RequireDdl();
    // INSERT, UPDATE, DELETE on a table of the current database.
    void RequireWrite(const std::string& permission, const std::string& table);

    // ExecutorRights.cpp
    bool SchemaOwnedByDbo(const std::string& schema);
    // EXECUTE AS USER: the session runs as that user of the current database until REVERT or
    // the end of the module or dynamic batch that switched.
    void ExecuteAs(const ExecuteAsStmt& stmt);
    // Whether the running module's ownership chain reaches an object of that schema.
    bool Chained(const std::string& schema);
    bool HasObjectPermission(const std::string& permission, const std::string& schema, const std::string& name);
    // Error 229 naming the object, unless the user or the chain has the right.
    void RequireObjectPermission(const std::string& permission, const std::string& schema, const std::string& name);
    // SELECT on the tables, views and functions the translated statement reads itself.
    void CheckReads(const SqliteTranslator& translator);

    // ExecutorTables.cpp: CREATE TABLE, ALTER TABLE and the constraints' errors
    void CreateTable(const CreateTableStmt& stmt);
    void AlterTable(const AlterTableStmt& stmt);
    TableColumn ModelColumn(const ColumnDef& column);
    // The column's own constraints (PRIMARY KEY, UNIQUE, DEFAULT, REFERENCES, CHECK).
    void ColumnConstraints(const ColumnDef& column, const TableModel& model, std::vector<ConstraintInfo>& out);
    ConstraintInfo ModelConstraint(const TableConstraint& constraint, const TableModel& model);
    // The SQLite condition of a CHECK; the columns it reads are added to columns.
    std::string CheckCondition(const Expr& check, std::vector<std::string>& columns);
    void AlterColumn(const std::string& table, const ColumnDef& column);
    void AlterDrop(const std::string& table, const AlterTableDrop& drop);
    void AlterAdd(const std::string& table, const AlterTableStmt& stmt);

    // ExecutorJoins.cpp: UPDATE ... FROM with joins
    void RunUpdateFrom(const UpdateStmt& stmt, const DataTarget& target, const std::vector<ColumnInfo>& columns);
    // The table source of FROM (joins included) that has this alias, or nullptr.
    static const TableFactor* FindAlias(const std::vector<TableFactorPtr>& from, const std::string& alias);

    // ExecutorIndexes.cpp
    void CreateIndex(const CreateIndexStmt& stmt);
    void DropIndex(const Name& name, const Name& onTable, bool ifExists);

    // ExecutorRename.cpp: sp_rename

    // ExecutorSecurity.cpp
    void CreateLogin(const CreateLoginStmt& stmt);
    void AlterLogin(const AlterLoginStmt& stmt);
    void CreateUser(const CreateUserStmt& stmt);
    void CreateRole(const CreateRoleStmt& stmt);
    void CreateSchema(const CreateSchemaStmt& stmt);
    void AlterRole(const AlterRoleStmt& stmt);
    void AlterServerRole(const AlterRoleStmt& stmt);
    void Permission(const PermissionStmt& stmt);
    void AlterAuthorization(const AlterAuthorizationStmt& stmt);
    void DropPrincipal(const DropStmt& stmt);
    void RequireSysadmin(const std::string& what);
    void RequireSecurityAdmin();
    void RequireDatabaseSecurity();

    // ExecutorCursor.cpp
    Cursor* FindCursor(const std::string& name);
    Cursor& RequireCursor(const std::string& name);
    void DeclareCursor(const DeclareCursorStmt& stmt);
    void OpenCursor(const CursorStmt& stmt);
    void FetchCursor(const CursorStmt& stmt);
    void CloseCursor(const CursorStmt& stmt);
    void DeallocateCursor(const CursorStmt& stmt);
    // The key of the cursor's current row, for WHERE CURRENT OF on that table.
    std::int64_t CurrentKey(const std::string& cursor, const std::string& table);

    // ExecutorProcedures.cpp
    struct StoredModule {
        std::string stored;      // the text as the catalog keeps it (sealed when encrypted)
        std::string definition;  // the text the statements were parsed from
        std::unique_ptr<CreateModuleStmt> create;
        std::int64_t objectId = 0;
        std::string name;         // schema.name, for messages
        std::string functionKey;  // its table variables' pool keys start with it (FunctionKey)
        // its expressions' translations, kept while this version of it is
        mutable ExpressionCache expressions;
    };
    // The module's parsed text, parsed (and an encrypted one decrypted) once while its
    // definition stays the same.
    std::shared_ptr<const StoredModule> LoadModule(const server::ProgrammableObject& object);
    // What CREATE and ALTER of stored code refuse beyond the parser.
    void CheckModule(const CreateModuleStmt& stmt);
    // A procedure EXEC names, and whether its statements run on its owner's rights.
    struct KnownProcedure {
        server::ProgrammableObject object;
        bool chained = false;
    };
    // The procedure of that name in the current database, or nullptr; kept across batches
    // while m_catalogueWatch says that nothing can have changed it.
    std::shared_ptr<const KnownProcedure> FindProcedure(const Name& name);
    // SchemaOwnedByDbo, kept while m_catalogueWatch says that no owner can have changed.
    bool KeptSchemaOwnedByDbo(const std::string& schema);
    // Drops what is kept of the catalogue beyond the batch: after a statement that may have
    // changed a module, a table, a schema's owner or a right.
    void ForgetStoredCode();
    void CallProcedure(const ExecStmt& stmt, const server::ProgrammableObject& object,
                       const std::vector<SqlValue>& args);
    void CallProcedure(const ExecStmt& stmt, const KnownProcedure& procedure, const std::vector<SqlValue>& args);
    // Pushes the frame of an inner scope (a call, dynamic SQL), within the nesting limit.
    void EnterScope(Frame frame);
    // Pops it, dropping the #tables made in it.
    void LeaveScope();
    // Drops session tables now, or once no SQLite statement runs (a function's tables are
    // left while the statement that called it steps).
    void DropSessionTables(std::vector<std::string> tables);

    // ExecutorTablePool.cpp: the tables of user functions' table variables. SQLite aborts a
    // statement with a subquery when a table is made while it steps, and functions run while
    // their statement steps: their tables are made before it, kept in a pool for the batch
    // and emptied between calls.
    static std::string PoolKey(const std::string& function, const std::string& variable);
    // A free table of the pool for that key, or a new one.
    std::string PooledTable(const std::string& key, const std::string& variable, const CreateTableStmt& table);
    // Empties a table taken from the pool and gives it back.
    void ReleasePooled(const std::string& key, const std::string& table);
    // Makes the tables a function's calls will need (its own, and those of the table-valued
    // functions its body reads), while no statement steps.
    void PrepareFunctionTables(const StoredModule& module, int depth = 0);
    // Drops the pool's tables (at a batch's end).
    void DropPool();
    struct PoolEntry {
        std::string table;
        bool inUse = false;
        std::vector<std::pair<std::string, long long>> seeds;  // identity seeds to restore
    };
    std::map<std::string, std::vector<PoolEntry>> m_tablePool;
    static std::string FunctionKey(const StoredModule& module) { return module.functionKey; }
    bool StatementsStepping();

    // ExecutorModuleBodies.cpp: a module's statements that read only variables run from their
    // kept translations; any other, and any that fails, as RunStatement runs it.
    Flow RunModuleList(const StoredModule& module, const std::vector<StmtPtr>& statements);
    Flow RunModuleStatement(const StoredModule& module, const Stmt& stmt);
    // The kept translation of expr when this frame's variables still have the types it was
    // written for, or nullptr.
    const CompiledExpression* Compiled(const StoredModule& module, const Expr& expr, ExpressionUse use);
    SqlValue RunCompiled(const CompiledExpression& compiled);
    // Condition(expr) through the kept translation.
    bool ModuleCondition(const StoredModule& module, const Expr& expr);
    // Whether one more statement stays within LimitStatements.
    bool MayCountStatement() const { return m_statementLimit == 0 || m_statementsRun < m_statementLimit; }

    // ExecutorTableFunctions.cpp
    // A function the batch is about to call: the module, and whether its statements run on its
    // owner's rights, as found while no statement since can have changed the schema's owner.
    struct PreparedFunction {
        std::shared_ptr<const StoredModule> module;
        bool chained = false;
        std::optional<std::uint32_t> schemaCookie;  // m_schemaCookie when chained was found
    };
    // A function call's frame: its parameters set from the arguments.
    Frame FunctionFrame(const PreparedFunction& function, const std::vector<SqlValue>& args);
    // Runs body in the scope of a call of the function the batch prepared under that id.
    void RunFunctionCall(std::int64_t objectId, const std::vector<SqlValue>& args,
                         const std::function<void(const StoredModule&)>& body);
    // The columns a table-valued function returns, as SQLite declares them.
    TableFunctionShape Shape(const CreateModuleStmt& function);

    // ExecutorErrors.cpp
    struct ErrorPlace {
        long line = 0;
        std::string procedure;
    };
    struct CaughtError {
        errors::ServerError error;
        long severity = 16;
        long state = 1;
        ErrorPlace place;
    };
    Flow TryCatch(const TryCatchStmt& stmt);
    void Throw(const ThrowStmt& stmt);
    // The first statement an error leaves: its line and procedure, for ERROR_LINE() and ERROR_PROCEDURE().
    void NoteErrorPlace(const Stmt& stmt);
    // Where the error stands for its client, ERROR_LINE() and ERROR_PROCEDURE() alike: the
    // statement that raised it, by its line in its batch or module and the module's name.
    void PlaceError(errors::ServerError& error, const Stmt& stmt);
    // After a failure SQLite may have rolled the whole transaction back (a full disk, memory
    // or a lock it could not get): the session's count follows it.
    void NoteLostTransaction(const engine::EngineError& error);
    std::optional<SqlValue> ErrorFunction(const std::string& name) override;

    // ExecutorTemporary.cpp
    static bool IsTemporary(const Name& name) { return !name.parts.empty() && name.object().rfind('#', 0) == 0; }
    // Whether the session holds the #table.
    bool TemporaryExists(const std::string& name);
    void NoteTemporary(const std::string& name);
    void DropTemporary(const Name& name, bool ifExists);
    void SelectInto(const SelectStmt& stmt);
    void DeclareTable(const std::string& name, const CreateTableStmt& table);
    // The SQLite table of a table variable, made now; its name.
    std::string MakeTableVariable(const std::string& name, const CreateTableStmt& table);
    // Runs an inner scope's statements: an error that ends only that scope (a name the
    // scope's statements resolve when they run) comes back to the caller as a statement error.
    Flow RunScope(const std::vector<StmtPtr>& statements);

    Frame& Top() { return m_frames.back(); }

    Session& m_session;
    engine::BatchResult* m_result = nullptr;
    std::vector<Frame> m_frames;
    ParsedBatches m_parsedBatches;                        // the client's batches sent last
    std::optional<errors::ServerError> m_statementError;  // the batch's first statement-level error
    std::string m_laterErrors;                            // the texts of the ones after it
    std::map<std::string, std::string, apputil::CaseInsensitiveLess> m_tables;  // name -> SQLite name
    std::map<std::string, std::vector<ColumnInfo>, apputil::CaseInsensitiveLess> m_columns;
    // the tables above stay known across batches while the database's schema is unchanged
    std::optional<std::uint32_t> m_schemaCookie;
    const server::DatabaseFile* m_schemaDatabase = nullptr;
    std::uint64_t m_statementLimit = 0;
    std::uint64_t m_statementsRun = 0;
    BatchObserver* m_observer = nullptr;
    std::map<std::int64_t, std::shared_ptr<const StoredModule>> m_modules;  // by object_id
    CatalogueWatch m_catalogueWatch;
    std::map<std::string, std::shared_ptr<const KnownProcedure>> m_procedureLookups;  // by database.schema.name
    std::uint64_t m_procedureGeneration = 0;  // of m_catalogueWatch, when they were found
    std::map<std::string, bool, apputil::CaseInsensitiveLess> m_schemaOwnedByDbo;
    std::uint64_t m_schemaOwnersGeneration = 0;
    // The batch's answers to "is this name a view": looked up once per name and batch.
    std::map<std::string, std::shared_ptr<const StoredModule>> m_viewLookups;
    std::map<std::string, std::shared_ptr<const StoredModule>> m_functionLookups;  // by name, for the batch
    std::map<std::string, std::shared_ptr<const StoredModule>> m_tableFunctionLookups;
    TableFunctionModules m_tableFunctions;
    std::vector<std::string> m_pendingDrops;                   // session tables left until no statement runs
    std::map<std::int64_t, PreparedFunction> m_functionsById;  // what the batch called
    // The module found for a name of the current database, of one of the types, or nullptr.
    std::shared_ptr<const StoredModule> FindModule(std::map<std::string, std::shared_ptr<const StoredModule>>& lookups,
                                                   const Name& name, std::initializer_list<server::ObjectType> types);
    // The function a statement is about to call: found, the caller's right checked (unless a
    // view of dbo's chains to it), remembered for the call and its tables made; or nullptr.
    std::shared_ptr<const StoredModule> PrepareFunctionCall(
        std::map<std::string, std::shared_ptr<const StoredModule>>& lookups, const Name& name,
        std::initializer_list<server::ObjectType> types, const char* permission, bool viaView);
    SqlValue m_returnValue;                         // of the last RETURN
    int m_functionDepth = 0;                        // user function bodies running
    long long m_tableSerial = 0;                    // names the SQLite tables of table variables
    int m_tryDepth = 0;                             // TRY blocks running
    std::optional<ErrorPlace> m_errorPlace;         // of the error on its way out
    std::vector<CaughtError> m_caught;              // the errors CATCH blocks are handling
    long m_raisedSeverity = 16, m_raisedState = 1;  // of the last RAISERROR
};

}  // namespace sqlstore::local::tsql
