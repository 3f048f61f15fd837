#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/sqlstore/local/tsql/types/DataType.h"

// The small tree the parser builds and the executor walks.
namespace sqlstore::local::tsql {

// A possibly qualified name: server.database.schema.object, last part last.
struct Name {
    std::vector<std::string> parts;
    const std::string& object() const { return parts.back(); }
    std::string schema() const { return parts.size() >= 2 ? parts[parts.size() - 2] : std::string(); }
    std::string database() const { return parts.size() >= 3 ? parts[parts.size() - 3] : std::string(); }
    std::string text() const;  // parts joined by '.', as a message shows them
};

struct Select;
struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

enum class ExprKind {
    Null,
    Integer,         // text: the digits
    Decimal,         // text: as written
    String,          // text: the value
    Binary,          // text: 0x...
    Column,          // name: the parts
    Variable,        // text: @name as written
    SystemVariable,  // text: @@name as written
    Parameter,       // index: 0-based position of the '?' in the batch
    Unary,           // text: "-", "+", "~", "NOT"; args[0]
    Binary_,         // text: operator; args[0], args[1]
    IsNull,          // args[0]; negated: IS NOT NULL
    InList,          // args[0] IN (args[1..])
    InSelect,        // args[0] IN (select)
    Between,         // args[0] BETWEEN args[1] AND args[2]
    Like,            // args[0] LIKE args[1] [ESCAPE args[2]]
    Exists,          // EXISTS (select)
    Subquery,        // (select) as a value
    Function,        // name; args; star: COUNT(*); distinct
    Cast,            // CAST(args[0] AS type) / CONVERT(type, args[0] [, args[1] style])
    Case,            // args: [operand] then pairs when/then, then [else]; hasOperand, hasElse
    Star,            // * or qualifier.* in a select list; name: the qualifier parts
    Collate,         // args[0] COLLATE text
};

struct Expr {
    ExprKind kind = ExprKind::Null;
    std::string text;
    Name name;
    std::vector<ExprPtr> args;
    std::unique_ptr<Select> select;
    DataType type;
    int index = 0;
    bool negated = false;
    bool star = false;
    bool distinct = false;
    bool hasOperand = false;
    bool hasElse = false;
    bool national = false;
    std::size_t offset = 0;  // where it starts in the batch

    Expr() = default;
    Expr(const Expr&) = delete;
    Expr& operator=(const Expr&) = delete;
    // Frees its operands without recursion: a chain of thousands of terms is as deep.
    ~Expr();
};

// ---- SELECT ----

struct TableFactor;
using TableFactorPtr = std::unique_ptr<TableFactor>;

struct JoinClause {
    std::string type;  // "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "CROSS APPLY", "OUTER APPLY"
    TableFactorPtr factor;
    ExprPtr on;
};

struct TableFactor {
    enum class Kind { Table, Derived, Joined, Function };
    Kind kind = Kind::Table;
    Name name;                       // Table; Function: the table-valued function
    std::vector<ExprPtr> args;       // Function
    std::unique_ptr<Select> select;  // Derived
    std::string alias;
    TableFactorPtr left;  // Joined: left, then joins
    std::vector<JoinClause> joins;
};

struct SelectItem {
    ExprPtr expr;
    std::string alias;
    bool hasAlias = false;
    std::string assignTo;  // SELECT @v = expr
};

struct OrderItem {
    ExprPtr expr;
    bool descending = false;
};

struct SelectCore {
    bool distinct = false;
    ExprPtr top;
    bool topPercent = false;
    std::vector<SelectItem> items;
    std::optional<Name> into;  // SELECT ... INTO table
    std::vector<TableFactorPtr> from;
    ExprPtr where;
    std::vector<ExprPtr> groupBy;
    ExprPtr having;
};

// WITH name [(columns)] AS (select): a common table expression of the statement.
struct CommonTable {
    std::string name;
    std::vector<std::string> columns;
    std::unique_ptr<Select> select;
};

struct Select {
    std::vector<CommonTable> with;
    std::optional<long long> maxRecursion;  // OPTION (MAXRECURSION n)
    std::vector<SelectCore> cores;
    std::vector<std::string> operators;  // between cores: "UNION", "UNION ALL", "EXCEPT", "INTERSECT"
    std::vector<OrderItem> orderBy;
};

// ---- statements ----

enum class StmtKind {
    Select,
    Insert,
    Update,
    Delete,
    Truncate,
    CreateTable,
    AlterTable,
    DropObjects,
    CreateIndex,
    CreateModule,
    Declare,
    DeclareCursor,
    SetVariable,
    SetOption,
    If,
    While,
    Block,
    Break,
    Continue,
    Return,
    Print,
    Raiserror,
    Exec,
    ExecString,
    Use,
    AlterDatabase,
    OpenCursor,
    FetchCursor,
    CloseCursor,
    DeallocateCursor,
    CreateLogin,
    AlterLogin,
    CreateUser,
    CreateRole,
    CreateSchema,
    AlterRole,
    AlterServerRole,
    Permission,
    AlterAuthorization,
    Transaction,
    Empty,
    TryCatch,
    Throw,
    ExecuteAs,
    Revert,
};

struct Stmt {
    explicit Stmt(StmtKind k) : kind(k) {}
    virtual ~Stmt() = default;
    StmtKind kind;
    std::size_t offset = 0;
    std::string leadWord;  // the statement's first word as written, for messages
};
using StmtPtr = std::unique_ptr<Stmt>;

struct SelectStmt : Stmt {
    SelectStmt() : Stmt(StmtKind::Select) {}
    std::unique_ptr<Select> select;
};

struct InsertStmt : Stmt {
    InsertStmt() : Stmt(StmtKind::Insert) {}
    Name table;
    std::vector<std::string> columns;
    std::vector<std::vector<ExprPtr>> rows;  // VALUES
    std::unique_ptr<Select> select;          // INSERT ... SELECT
    bool defaultValues = false;
};

struct Assignment {
    Name column;           // a column, or empty with variable set
    std::string variable;  // SET @v = expr (in UPDATE)
    std::string op = "=";
    ExprPtr value;
};

struct UpdateStmt : Stmt {
    UpdateStmt() : Stmt(StmtKind::Update) {}
    ExprPtr top;
    Name table;
    std::vector<Assignment> sets;
    std::vector<TableFactorPtr> from;
    ExprPtr where;
    std::string currentOf;
};

struct DeleteStmt : Stmt {
    DeleteStmt() : Stmt(StmtKind::Delete) {}
    ExprPtr top;
    Name table;
    std::vector<TableFactorPtr> from;
    ExprPtr where;
    std::string currentOf;
};

struct TruncateStmt : Stmt {
    TruncateStmt() : Stmt(StmtKind::Truncate) {}
    Name table;
};

// CHECK (expr) with its text as written, for the catalog.
struct CheckClause {
    std::string name;  // CONSTRAINT name, or empty
    ExprPtr expr;
    std::string text;
};

struct ColumnDef {
    std::string name;
    DataType type;
    bool identity = false;
    long long identitySeed = 1;
    long long identityStep = 1;
    std::optional<bool> nullable;
    bool primaryKey = false;
    bool unique = false;
    ExprPtr defaultValue;
    std::string defaultText;  // the default as written
    std::optional<Name> references;
    std::vector<std::string> referencesColumns;
    std::string referentialActions;  // " ON DELETE CASCADE" ... as SQLite writes them
    bool withValues = false;         // DEFAULT ... WITH VALUES (ALTER TABLE ADD)
    // CONSTRAINT names given to the column's constraints; empty when unnamed
    std::string primaryKeyName, uniqueName, defaultName, referencesName;
    bool primaryKeyNonclustered = false, uniqueClustered = false;
    std::vector<CheckClause> checks;
};

struct TableConstraint {
    std::string name;
    enum class Kind { PrimaryKey, Unique, ForeignKey, Check, Default } kind = Kind::PrimaryKey;
    std::vector<std::string> columns;  // Default: the FOR column
    Name references;
    std::vector<std::string> referencesColumns;
    std::string referentialActions;
    bool clustered = false;  // PRIMARY KEY / UNIQUE: CLUSTERED given
    bool nonclustered = false;
    ExprPtr check;  // Check: the condition; Default: the value
    std::string checkText;
};

struct CreateTableStmt : Stmt {
    CreateTableStmt() : Stmt(StmtKind::CreateTable) {}
    Name table;
    std::vector<ColumnDef> columns;
    std::vector<TableConstraint> constraints;
};

struct AlterTableDrop {
    bool column = false;  // DROP COLUMN x; otherwise DROP [CONSTRAINT] x
    bool ifExists = false;
    std::string name;
};

struct AlterTableStmt : Stmt {
    AlterTableStmt() : Stmt(StmtKind::AlterTable) {}
    Name table;
    std::string with;  // "CHECK", "NOCHECK" or empty: WITH CHECK / WITH NOCHECK before ADD
    std::vector<ColumnDef> addColumns;
    std::vector<TableConstraint> addConstraints;
    std::vector<AlterTableDrop> drops;
    std::optional<ColumnDef> alterColumn;       // ALTER COLUMN: name, type, nullability
    std::vector<std::string> checkConstraints;  // CHECK CONSTRAINT names (ALL: "*")
};

// DROP TABLE / PROCEDURE / FUNCTION / VIEW / TRIGGER / LOGIN / USER / ROLE / SCHEMA / INDEX.
struct DropStmt : Stmt {
    DropStmt() : Stmt(StmtKind::DropObjects) {}
    std::string objectKind;  // upper case: "TABLE", "PROCEDURE", ...
    bool ifExists = false;
    std::vector<Name> names;
    std::vector<Name> onTables;  // DROP INDEX i ON t
};

struct CreateIndexStmt : Stmt {
    CreateIndexStmt() : Stmt(StmtKind::CreateIndex) {}
    bool unique = false;
    bool clustered = false;
    std::string name;
    Name table;
    std::vector<std::string> columns;
    std::vector<bool> descending;
    std::vector<std::string> include;
    ExprPtr where;  // a filtered index
    std::string whereText;
    bool dropExisting = false;  // WITH (DROP_EXISTING = ON)
};

// A procedure's or function's parameter as declared.
struct ModuleParameter {
    std::string name;  // @name
    DataType type;
    ExprPtr defaultValue;  // with hasDefault: the value (a NULL literal for "= NULL")
    bool hasDefault = false;
    bool output = false;
};

// CREATE / ALTER / CREATE OR ALTER of PROCEDURE, FUNCTION, VIEW, TRIGGER: kept with its text.
struct CreateModuleStmt : Stmt {
    CreateModuleStmt() : Stmt(StmtKind::CreateModule) {}
    std::string objectKind;  // "PROCEDURE", "FUNCTION", "VIEW", "TRIGGER"
    bool isAlter = false;
    bool orAlter = false;
    Name name;
    std::string functionKind;  // FUNCTION: "FN" scalar, "IF" inline table, "TF" table
    bool encrypted = false;
    Name parentTable;        // TRIGGER
    std::string definition;  // the batch text from CREATE on
    std::string executeAs;   // upper case: "CALLER", "OWNER", "SELF", or the user's name as written
    std::vector<ModuleParameter> parameters;
    std::vector<StmtPtr> body;                     // PROCEDURE
    std::vector<std::string> columns;              // VIEW: the column list, when given
    std::unique_ptr<Select> query;                 // VIEW; inline table function: what it returns
    DataType returns;                              // scalar function
    std::unique_ptr<CreateTableStmt> returnTable;  // table function: RETURNS @t TABLE (...)
};

struct VariableDecl {
    std::string name;
    DataType type;
    ExprPtr init;
    std::shared_ptr<CreateTableStmt> table;  // DECLARE @t TABLE (...)
};

struct DeclareStmt : Stmt {
    DeclareStmt() : Stmt(StmtKind::Declare) {}
    std::vector<VariableDecl> variables;
};

struct DeclareCursorStmt : Stmt {
    DeclareCursorStmt() : Stmt(StmtKind::DeclareCursor) {}
    std::string name;
    bool local = false;
    bool keyset = false;
    bool forUpdate = false;
    bool readOnly = false;
    std::unique_ptr<Select> select;
    std::string selectText;
};

struct SetVariableStmt : Stmt {
    SetVariableStmt() : Stmt(StmtKind::SetVariable) {}
    std::string name;
    std::string op = "=";
    ExprPtr value;
    std::string cursorName;  // SET @c = CURSOR ... is not supported; kept for the message
};

struct SetOptionStmt : Stmt {
    SetOptionStmt() : Stmt(StmtKind::SetOption) {}
    std::vector<std::string> options;  // upper case
    std::string value;                 // "ON", "OFF", or the value (DATEFORMAT dmy ...)
    Name table;                        // IDENTITY_INSERT
};

struct IfStmt : Stmt {
    IfStmt() : Stmt(StmtKind::If) {}
    // An ELSE IF chain is freed link by link, not by recursion.
    ~IfStmt() override;
    ExprPtr condition;
    StmtPtr then;
    StmtPtr otherwise;
};

struct WhileStmt : Stmt {
    WhileStmt() : Stmt(StmtKind::While) {}
    ExprPtr condition;
    StmtPtr body;
};

struct BlockStmt : Stmt {
    BlockStmt() : Stmt(StmtKind::Block) {}
    std::vector<StmtPtr> statements;
};

struct SimpleStmt : Stmt {  // BREAK, CONTINUE, RETURN, Empty
    using Stmt::Stmt;
    ExprPtr value;  // RETURN n
};

struct PrintStmt : Stmt {
    PrintStmt() : Stmt(StmtKind::Print) {}
    ExprPtr value;
};

struct RaiserrorStmt : Stmt {
    RaiserrorStmt() : Stmt(StmtKind::Raiserror) {}
    std::vector<ExprPtr> args;  // message, severity, state, arguments...
    bool withLog = false;
};

struct TryCatchStmt : Stmt {
    TryCatchStmt() : Stmt(StmtKind::TryCatch) {}
    std::vector<StmtPtr> tryBody;
    std::vector<StmtPtr> catchBody;
};

struct ThrowStmt : Stmt {
    ThrowStmt() : Stmt(StmtKind::Throw) {}
    std::vector<ExprPtr> args;  // number, message, state; none: the caught error again
};

struct ExecArgument {
    std::string parameter;  // @name = value, or empty
    ExprPtr value;          // null: DEFAULT
    bool output = false;
};

struct ExecStmt : Stmt {
    ExecStmt() : Stmt(StmtKind::Exec) {}
    Name procedure;
    std::string returnVariable;
    std::vector<ExecArgument> args;
    std::string callText;     // as written
    bool callEscape = false;  // {CALL name}
};

struct ExecStringStmt : Stmt {
    ExecStringStmt() : Stmt(StmtKind::ExecString) {}
    std::vector<ExprPtr> parts;  // EXEC (@a + 'b' + ...)
};

struct UseStmt : Stmt {
    UseStmt() : Stmt(StmtKind::Use) {}
    std::string database;
};

struct AlterDatabaseStmt : Stmt {
    AlterDatabaseStmt() : Stmt(StmtKind::AlterDatabase) {}
    std::string database;     // empty: CURRENT
    std::string option;       // "SINGLE_USER", "MULTI_USER", "COMPATIBILITY_LEVEL"
    std::string termination;  // "ROLLBACK IMMEDIATE", "NO_WAIT", ...
    long long level = 0;
};

struct CursorStmt : Stmt {  // OPEN, CLOSE, DEALLOCATE, FETCH
    using Stmt::Stmt;
    std::string cursor;
    std::string direction = "NEXT";
    std::vector<std::string> into;
};

struct LoginOption {
    std::string name;  // upper case: PASSWORD, DEFAULT_DATABASE, DEFAULT_LANGUAGE, CHECK_POLICY, ...
    std::string value;
    bool hashed = false;
};

struct CreateLoginStmt : Stmt {
    CreateLoginStmt() : Stmt(StmtKind::CreateLogin) {}
    std::string name;
    bool fromWindows = false;
    std::vector<LoginOption> options;
};

struct AlterLoginStmt : Stmt {
    AlterLoginStmt() : Stmt(StmtKind::AlterLogin) {}
    std::string name;
    std::string action;  // "ENABLE", "DISABLE", "WITH"
    std::vector<LoginOption> options;
};

struct CreateUserStmt : Stmt {
    CreateUserStmt() : Stmt(StmtKind::CreateUser) {}
    std::string name;
    std::string login;  // FOR/FROM LOGIN; empty: the user's own name
    bool withoutLogin = false;
    std::string defaultSchema;
};

struct CreateRoleStmt : Stmt {
    CreateRoleStmt() : Stmt(StmtKind::CreateRole) {}
    std::string name;
    std::string owner;
};

struct CreateSchemaStmt : Stmt {
    CreateSchemaStmt() : Stmt(StmtKind::CreateSchema) {}
    std::string name;
    std::string owner;
};

struct AlterRoleStmt : Stmt {  // ALTER ROLE / ALTER SERVER ROLE r ADD|DROP MEMBER m
    using Stmt::Stmt;
    std::string role;
    bool add = true;
    std::string member;
};

struct PermissionStmt : Stmt {
    PermissionStmt() : Stmt(StmtKind::Permission) {}
    std::string action;                    // "GRANT", "DENY", "REVOKE"
    std::vector<std::string> permissions;  // upper case, single blanks
    std::string securableClass;            // "", "OBJECT", "SCHEMA", "DATABASE", "LOGIN", "SERVER"
    std::optional<Name> on;
    std::vector<std::string> principals;
    bool withGrantOption = false;
};

struct AlterAuthorizationStmt : Stmt {
    AlterAuthorizationStmt() : Stmt(StmtKind::AlterAuthorization) {}
    std::string securableClass;  // "DATABASE", "SCHEMA", "OBJECT"
    Name on;
    std::string principal;
};

// EXECUTE AS USER = 'name' / LOGIN = 'name' / CALLER; REVERT is a SimpleStmt.
struct ExecuteAsStmt : Stmt {
    ExecuteAsStmt() : Stmt(StmtKind::ExecuteAs) {}
    std::string principalKind;  // "USER", "LOGIN", "CALLER"
    std::string principal;
    bool withOptions = false;  // WITH NO REVERT / COOKIE INTO
};

struct TransactionStmt : Stmt {
    TransactionStmt() : Stmt(StmtKind::Transaction) {}
    std::string action;  // "BEGIN", "COMMIT", "ROLLBACK"
};

}  // namespace sqlstore::local::tsql
