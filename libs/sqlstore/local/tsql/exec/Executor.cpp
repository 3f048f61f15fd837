/*
 * Runs a T-SQL batch against the session's SQLite database. Run resets the per-batch state,
 * RunText parses the text and gives it a frame, and RunList, RunStatement and RunOne bring each
 * statement to its handler. Expressions are translated to SQLite's SQL and run as one-row SELECTs,
 * with variables and parameters read from the top frame. Errors travel as exceptions to
 * RunStatement, which passes them on or notes them and lets the batch continue; Run throws the
 * noted ones at the end, joined, with the partial result attached.
 */
#include "libs/sqlstore/local/tsql/types/TextCase.h"
#include "libs/sqlstore/local/tsql/exec/Executor.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string_view>

#include "libs/sqlstore/local/server/Names.h"
#include "libs/sqlstore/local/tsql/catalog/CatalogViews.h"
#include "libs/sqlstore/local/tsql/functions/DateFunctions.h"
#include "libs/sqlstore/local/tsql/syntax/Nesting.h"
#include "libs/sqlstore/local/tsql/syntax/Parser.h"
#include "libs/sqlstore/local/tsql/catalog/Query.h"
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"
#include "libs/sqlstore/local/tsql/types/TypedText.h"

namespace sqlstore::local::tsql {

namespace {

// Marked noreturn so that a function such as SystemVariableValue can end on it without returning a
// value.
[[noreturn]] void Undeclared(const std::string& name) {
    throw errors::ScalarVariableNotDeclared(name);
}

// RAISERROR's message: printf-style %s %d %i %u %x %o %c and %%, flags and width ignored.
std::string FormatRaiserror(const std::string& format, const std::vector<SqlValue>& args) {
    std::string result;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            result += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            result += '%';
            ++i;
            continue;
        }
        // Steps over flags, width, precision and size letters to the conversion letter: in "%05d"
        // k passes "05" and stops at "d", and the argument is written at its plain length.
        std::size_t k = i + 1;
        while (k < format.size() &&
               (std::string_view("-+ #0123456789.*hlI64").find(format[k]) != std::string_view::npos))
            ++k;
        // A percent sign with no letter after it, as in "50%", is copied as it stands.
        if (k >= format.size()) {
            result += format.substr(i);
            break;
        }
        const char kind = format[k];
        // An unknown letter is copied together with its percent sign and uses up no argument.
        if (std::string_view("sdiuxXoc").find(kind) == std::string_view::npos) {
            result += format.substr(i, k - i + 1);
            i = k;
            continue;
        }
        // A missing argument reads as NULL: "%s and %s" with the single argument "a" gives "a and
        // (null)".
        const SqlValue value = next < args.size() ? args[next++] : SqlValue::Null();
        result += value.isNull() ? "(null)" : *value.ToText();
        i = k;
    }
    return result;
}

// The server layer reports its own SQLite failures with SQLite's words: not for the user.
errors::ServerError UserFacing(const engine::EngineError& error) {
    // This test must come before AsServerError, whose copy is a plain ServerError and no longer
    // shows that SQLite's file refused the statement.
    if (dynamic_cast<const errors::SqliteFileError*>(&error)) return errors::CatalogRefusedChange();
    return errors::AsServerError(error);
}

}  // namespace

engine::BatchResult Executor::Run(std::string_view batch, std::span<const engine::Value> params) {
    engine::BatchResult result;
    // The handlers add rows, counts and messages through this pointer to a local. Each way out of
    // Run sets it back to null, since the local ends with the call.
    m_result = &result;
    m_frames.clear();
    m_statementsRun = 0;
    std::vector<SqlValue> values;
    values.reserve(params.size());
    for (const auto& param : params) values.push_back(SqlValue::FromOptional(param));
    m_statementError.reset();
    m_laterErrors.clear();
    // another connection may have changed rights or tables since the last batch
    const auto cookie = m_session.CheckRights();
    // The table and column caches outlive a batch only while both the cookie and the database stay
    // the same. A cookie that is missing now, or that RunStatement reset, counts as a change.
    if (!cookie || cookie != m_schemaCookie || &m_session.Database() != m_schemaDatabase) {
        m_tables.clear();
        m_columns.clear();
    }
    m_schemaCookie = cookie;
    m_schemaDatabase = &m_session.Database();
    bool joined = false;  // the statement errors of the batch, each already in its final words
    m_viewLookups.clear();
    m_functionLookups.clear();
    m_tableFunctionLookups.clear();
    m_functionsById.clear();
    m_errorPlace.reset();
    m_caught.clear();
    m_tryDepth = 0;
    m_functionDepth = 0;
    try {
        RunText(batch, std::move(values));
        // Errors that let the batch go on come out only here. The first gives the number, class
        // and state, and the texts of the later ones follow on lines of their own.
        if (m_statementError) {
            joined = true;
            throw m_statementError->withText(m_statementError->text() + m_laterErrors);
        }
    } catch (const StatementLimitReached&) {
        // The limit is no error of the batch: it leaves untrimmed, without a call to the observer
        // and without a partial result.
        m_frames.clear();
        m_result = nullptr;
        throw;
    } catch (const engine::EngineError& error) {
        m_frames.clear();
        m_result = nullptr;
        DropPool();
        // what the batch sent before the error reaches the client with it
        errors::ServerError numbered = joined ? errors::AsServerError(error) : Trimmed(UserFacing(error));
        // the observer has had the statement errors of a joined one as they happened
        if (m_observer != nullptr && !joined) m_observer->Error(numbered);
        // A call that throws returns nothing, so what was gathered so far has to travel on the
        // error. It is moved last, when m_result no longer points at it.
        numbered.setPartial(std::move(result));
        throw numbered;
    } catch (...) {
        m_frames.clear();
        m_result = nullptr;
        throw;
    }
    m_frames.clear();
    m_result = nullptr;
    DropPool();
    return result;
}

void Executor::RunText(std::string_view batch, std::vector<SqlValue> params) {
    const ParseOptions options{m_session.options.quotedIdentifier};
    // No frame means that this is the client's batch itself, which gets the base frame. With
    // frames on the stack the text is dynamic SQL and takes the longer way below.
    if (m_frames.empty()) {
        // The local shared_ptr keeps the parsed statements alive while they run, whatever happens
        // to the hold of m_parsedBatches.
        const std::shared_ptr<const ParsedBatch> parsed = m_parsedBatches.Parse(batch, options);
        // the drivers send a batch with markers through sp_executesql: its errors, as the server gives them
        const auto markers = static_cast<std::size_t>(parsed->parameterCount);
        // Three markers with two values report "@P3", the first marker left without a value.
        if (markers > params.size()) throw errors::ParameterizedQueryMissing("@P" + std::to_string(params.size() + 1));
        if (markers < params.size()) throw errors::ExecuteSqlTooManyArguments();
        Frame frame;
        frame.params = std::move(params);
        frame.text = batch;
        RunInFrame(std::move(frame), parsed->statements);
        return;
    }
    // dynamic SQL: a scope of its own, as deep as a call; USE inside it ends with it
    Parser parser(batch, options);
    Frame frame;
    frame.params = std::move(params);
    frame.text = batch;
    EnterScope(std::move(frame));
    // Noted before any of the text runs, so that both ways out can put back the database and the
    // impersonation depth.
    const std::string database = m_session.Database().Name();
    const std::size_t context = m_session.ImpersonationDepth();
    try {
        // Parsing comes after EnterScope, so a syntax error also leaves through the outer catch,
        // which closes the scope again.
        std::vector<StmtPtr> statements;
        try {
            statements = parser.ParseBatch();
            // a marker is the drivers' alone: in dynamic SQL it is no T-SQL
            if (static_cast<std::size_t>(parser.ParameterCount()) > Top().params.size())
                throw errors::IncorrectSyntaxNear("?");
        } catch (const engine::EngineError& error) {
            // a dynamic batch that does not parse ends only itself
            const errors::ServerError numbered = Trimmed(error);
            // The RaisedError type makes EndsOnlyTheStatement say yes for the statement that ran
            // this text, so the calling batch goes on unless XACT_ABORT, a TRY or a function
            // decides otherwise.
            throw RaisedError(numbered);
        }
        RunScope(statements);
    } catch (...) {
        m_session.RevertTo(context);
        if (!server::NamesEqual(database, m_session.Database().Name())) m_session.Use(database);
        LeaveScope();
        throw;
    }
    // The same steps as in the catch above: whatever else a scope must restore one day belongs in
    // both places.
    m_session.RevertTo(context);
    if (!server::NamesEqual(database, m_session.Database().Name())) m_session.Use(database);
    LeaveScope();
}

void Executor::RunInFrame(Frame frame, const std::vector<StmtPtr>& statements) {
    m_frames.push_back(std::move(frame));
    try {
        // The Flow is dropped on purpose: a RETURN ends the statements of this frame and reaches
        // no further.
        RunList(statements);
    } catch (...) {
        LeaveScope();
        throw;
    }
    LeaveScope();
}

// The translator belongs to the caller because the SQL returned here still needs its Binds() when
// it is run.
std::string Executor::PrepareSelect(SqliteTranslator& translator, const Select& select) {
    std::string sql = translator.SelectSql(select);
    Prepare(translator);
    return sql;
}

Executor::Flow Executor::RunList(const std::vector<StmtPtr>& statements) {
    for (const auto& stmt : statements) {
        const Flow flow = RunStatement(*stmt);
        // Break, Continue and Return cut the list short and go up unchanged, until a WHILE or the
        // end of the frame takes them.
        if (flow != Flow::Next) return flow;
    }
    return Flow::Next;
}

void Executor::CountStatement() {
    if (m_observer != nullptr) m_observer->StatementStarting();
    // A limit of 0 means none. With a limit of 100 the 101st statement throws before it runs. The
    // body of a WHILE is counted on each pass, so an endless loop is stopped as well.
    if (m_statementLimit != 0 && ++m_statementsRun > m_statementLimit)
        throw StatementLimitReached("The batch was stopped after " + std::to_string(m_statementLimit) + " statements.");
}

Executor::Flow Executor::RunStatement(const Stmt& stmt) {
    const NestingLevel level;
    CountStatement();
    // Blocks and control flow pass their statements' errors on; each statement decides alone.
    if (stmt.kind == StmtKind::Block || stmt.kind == StmtKind::If || stmt.kind == StmtKind::While ||
        stmt.kind == StmtKind::TryCatch) {
        try {
            return RunOne(stmt);
        } catch (errors::ServerError& error) {
            PlaceError(error, stmt);  // a condition's own error stands at its IF or WHILE
            // Rethrows the very object that was caught, so the place just set stays on it and so
            // does a derived type such as RaisedError.
            throw;
        }
    }
    // What a statement other than a plain data statement may change: rights and tables.
    struct Forget {
        Executor& executor;
        bool keeps;
        // Done in a destructor so that it happens on success and on error alike: a statement that
        // fails may have changed something before it did.
        ~Forget() {
            if (!keeps) {
                executor.m_session.ForgetRights();
                executor.m_tables.clear();
                executor.m_columns.clear();
                // While this is empty it equals no real cookie, so the next Run also drops what
                // later statements of this batch put in the caches.
                executor.m_schemaCookie.reset();
                executor.ForgetStoredCode();
            }
        }
    } forget{*this, KeepsSchemaAndRights(stmt)};
    try {
        const Flow flow = RunOne(stmt);
        // Cleared only after the statement has run, so that it can still read the value its
        // predecessor left: after a failed INSERT, the first SELECT @@ERROR gives the error number
        // and the second gives 0. Blocks, IF, WHILE and TRY return above without clearing it.
        m_session.error = 0;
        return flow;
    } catch (const StatementLimitReached&) {
        // Kept away from the handling below, which could note the error and let the batch continue
        // past its limit.
        throw;
    } catch (const engine::EngineError& raw) {
        // Trimmed gives back a plain ServerError. That is why the test for RaisedError below looks
        // at raw, and why the type is put on again before the error is passed up.
        errors::ServerError error = Trimmed(UserFacing(raw));
        PlaceError(error, stmt);
        NoteLostTransaction(error);
        if (m_session.options.xactAbort) {
            // XACT_ABORT: any error ends the batch and rolls the transaction back
            if (m_session.tranCount > 0) {
                // Set before the rollback, so that @@TRANCOUNT is 0 even when Rollback throws.
                m_session.tranCount = 0;
                try {
                    Rollback();
                } catch (const engine::EngineError&) {
                    // the batch ends with the first error: a table variable lost here goes with it
                }
            }
            throw error;
        }
        // inside a function any error ends the statement that called it; inside TRY it goes to CATCH
        const bool raised = dynamic_cast<const RaisedError*>(&raw) != nullptr;
        // The two depths count before the error's own scope: inside a TRY, even an error that ends
        // only its statement must leave here, or CATCH would never see it. The same holds in a
        // function, whose calling statement has to fail.
        if (m_functionDepth > 0 || m_tryDepth > 0 || !EndsOnlyTheStatement(error, raised)) {
            if (raised) throw RaisedError(error);
            throw error;
        }
        m_errorPlace.reset();
        // the statement is undone by SQLite itself; the batch goes on and the client gets the error at its end
        m_session.error = error.nativeError();
        // The observer hears of the error at the point where it happened, while the in-process
        // caller gets it from Run at the end. Run therefore does not report joined errors to the
        // observer again.
        if (m_observer != nullptr) m_observer->Error(error);
        if (!m_statementError)
            m_statementError = error;
        else
            m_laterErrors += std::string("\n") + error.what();
        return Flow::Next;
    }
}

void Executor::PlaceError(errors::ServerError& error, const Stmt& stmt) {
    if (error.line() == 0) {
        // raised by this statement: any place noted before is another error's
        m_errorPlace.reset();
        NoteErrorPlace(stmt);
        if (m_errorPlace) error.setPlace(static_cast<int>(m_errorPlace->line), m_errorPlace->procedure);
        return;
    }
    m_errorPlace = ErrorPlace{error.line(), error.procedure()};
}

bool Executor::KeepsSchemaAndRights(const Stmt& stmt) {
    switch (stmt.kind) {
        case StmtKind::Exec: {
            // a user procedure's own statements forget for themselves; a system procedure may change anything
            const std::string name = Lower(static_cast<const ExecStmt&>(stmt).procedure.object());
            // rfind from position 0 tests for a prefix: "sp_rename" is found at 0 and gives false,
            // while "getorders" is not found and gives true.
            return name.rfind("sp_", 0) != 0 && name.rfind("xp_", 0) != 0;
        }
        case StmtKind::Select:
        case StmtKind::Insert:
        case StmtKind::Update:
        case StmtKind::Delete:
        case StmtKind::Declare:
        case StmtKind::DeclareCursor:
        case StmtKind::SetVariable:
        case StmtKind::Print:
        case StmtKind::Raiserror:
        case StmtKind::OpenCursor:
        case StmtKind::FetchCursor:
        case StmtKind::CloseCursor:
        case StmtKind::DeallocateCursor:
        case StmtKind::Break:
        case StmtKind::Continue:
        case StmtKind::Return:
        case StmtKind::Empty:
            return true;
        // A kind that is not listed costs no more than refilled caches. Listing one that can
        // change tables or rights would leave stale entries in use for the rest of the batch.
        default:
            return false;
    }
}

Executor::Flow Executor::RunOne(const Stmt& stmt) {
    // Each cast relies on kind matching the class of the node, with no check at run time; several
    // kinds share one class, as the cursor statements do. Handlers without a Flow of their own end
    // in Flow::Next, and the control statements return theirs.
    switch (stmt.kind) {
        case StmtKind::Select:
            RunSelect(static_cast<const SelectStmt&>(stmt));
            break;
        case StmtKind::Insert:
            RunInsert(static_cast<const InsertStmt&>(stmt));
            break;
        case StmtKind::Update:
            RunUpdate(static_cast<const UpdateStmt&>(stmt));
            break;
        case StmtKind::Delete:
            RunDelete(static_cast<const DeleteStmt&>(stmt));
            break;
        case StmtKind::Truncate:
            RunTruncate(static_cast<const TruncateStmt&>(stmt));
            break;
        case StmtKind::CreateTable:
            CreateTable(static_cast<const CreateTableStmt&>(stmt));
            break;
        case StmtKind::AlterTable:
            AlterTable(static_cast<const AlterTableStmt&>(stmt));
            break;
        case StmtKind::DropObjects:
            Drop(static_cast<const DropStmt&>(stmt));
            break;
        case StmtKind::CreateIndex:
            CreateIndex(static_cast<const CreateIndexStmt&>(stmt));
            break;
        case StmtKind::CreateModule:
            CreateModule(static_cast<const CreateModuleStmt&>(stmt));
            break;
        case StmtKind::Declare:
            Declare(static_cast<const DeclareStmt&>(stmt));
            break;
        case StmtKind::DeclareCursor:
            DeclareCursor(static_cast<const DeclareCursorStmt&>(stmt));
            break;
        case StmtKind::SetVariable:
            SetVariable(static_cast<const SetVariableStmt&>(stmt));
            break;
        case StmtKind::SetOption:
            SetOption(static_cast<const SetOptionStmt&>(stmt));
            break;
        case StmtKind::If: {
            // ELSE IF links run in this loop, each counted as the statement it is
            const auto* link = &static_cast<const IfStmt&>(stmt);
            while (true) {
                if (Condition(*link->condition)) return RunStatement(*link->then);
                if (!link->otherwise) break;
                if (link->otherwise->kind != StmtKind::If) return RunStatement(*link->otherwise);
                link = &static_cast<const IfStmt&>(*link->otherwise);
                // The first IF was counted by RunStatement, but the links after it do not pass
                // through there. Without this call a long ELSE IF chain would count as one
                // statement.
                CountStatement();
            }
            break;
        }
        case StmtKind::While: {
            const auto& loop = static_cast<const WhileStmt&>(stmt);
            while (Condition(*loop.condition)) {
                const Flow flow = RunStatement(*loop.body);
                // Break is used up here, so the statement after the loop runs next. Continue needs
                // no test: it has already cut the body short, and the loop goes back to its
                // condition.
                if (flow == Flow::Break) break;
                if (flow == Flow::Return) return flow;
            }
            break;
        }
        case StmtKind::Block:
            return RunList(static_cast<const BlockStmt&>(stmt).statements);
        case StmtKind::Break:
            return Flow::Break;
        case StmtKind::Continue:
            return Flow::Continue;
        case StmtKind::Return: {
            const auto& ret = static_cast<const SimpleStmt&>(stmt);
            // Written at each RETURN, so a bare one replaces the value an earlier RETURN left
            // behind with NULL.
            m_returnValue = ret.value ? Evaluate(*ret.value) : SqlValue::Null();
            return Flow::Return;
        }
        case StmtKind::Print:
            Print(static_cast<const PrintStmt&>(stmt));
            break;
        case StmtKind::Raiserror:
            Raiserror(static_cast<const RaiserrorStmt&>(stmt));
            break;
        case StmtKind::Exec:
            Exec(static_cast<const ExecStmt&>(stmt));
            break;
        case StmtKind::ExecString:
            ExecString(static_cast<const ExecStringStmt&>(stmt));
            break;
        case StmtKind::Use:
            Use(static_cast<const UseStmt&>(stmt));
            break;
        case StmtKind::AlterDatabase:
            AlterDatabase(static_cast<const AlterDatabaseStmt&>(stmt));
            break;
        case StmtKind::OpenCursor:
            OpenCursor(static_cast<const CursorStmt&>(stmt));
            break;
        case StmtKind::FetchCursor:
            FetchCursor(static_cast<const CursorStmt&>(stmt));
            break;
        case StmtKind::CloseCursor:
            CloseCursor(static_cast<const CursorStmt&>(stmt));
            break;
        case StmtKind::DeallocateCursor:
            DeallocateCursor(static_cast<const CursorStmt&>(stmt));
            break;
        case StmtKind::CreateLogin:
            CreateLogin(static_cast<const CreateLoginStmt&>(stmt));
            break;
        case StmtKind::AlterLogin:
            AlterLogin(static_cast<const AlterLoginStmt&>(stmt));
            break;
        case StmtKind::CreateUser:
            CreateUser(static_cast<const CreateUserStmt&>(stmt));
            break;
        case StmtKind::CreateRole:
            CreateRole(static_cast<const CreateRoleStmt&>(stmt));
            break;
        case StmtKind::CreateSchema:
            CreateSchema(static_cast<const CreateSchemaStmt&>(stmt));
            break;
        case StmtKind::AlterRole:
            AlterRole(static_cast<const AlterRoleStmt&>(stmt));
            break;
        case StmtKind::AlterServerRole:
            AlterServerRole(static_cast<const AlterRoleStmt&>(stmt));
            break;
        case StmtKind::Permission:
            Permission(static_cast<const PermissionStmt&>(stmt));
            break;
        case StmtKind::AlterAuthorization:
            AlterAuthorization(static_cast<const AlterAuthorizationStmt&>(stmt));
            break;
        case StmtKind::Transaction:
            Transaction(static_cast<const TransactionStmt&>(stmt));
            break;
        case StmtKind::TryCatch:
            return TryCatch(static_cast<const TryCatchStmt&>(stmt));
        case StmtKind::Throw:
            Throw(static_cast<const ThrowStmt&>(stmt));
            break;
        case StmtKind::ExecuteAs:
            ExecuteAs(static_cast<const ExecuteAsStmt&>(stmt));
            break;
        case StmtKind::Revert:
            m_session.Revert();
            break;
        case StmtKind::Empty:
            break;
    }
    return Flow::Next;
}

// ---- values ----

SqlValue Executor::VariableValue(const std::string& name) {
    // Only the top frame is searched, so a procedure or dynamic batch does not see the variables
    // of its caller.
    auto& variables = Top().variables;
    const auto it = variables.find(name);
    if (it == variables.end()) Undeclared(name);
    return it->second.value;
}

SqlValue Executor::SystemVariableValue(const std::string& name) {
    const std::string upper = Upper(name);
    if (upper == "@@ROWCOUNT") return SqlValue::Int(m_session.rowCount);
    if (upper == "@@FETCH_STATUS") return SqlValue::Int(m_session.fetchStatus);
    if (upper == "@@ERROR") return SqlValue::Int(m_session.error);
    if (upper == "@@IDENTITY") return m_session.identity;
    if (upper == "@@TRANCOUNT") return SqlValue::Int(m_session.tranCount);
    if (upper == "@@SERVERNAME") return SqlValue::Text(m_session.Server().ServerName());
    if (upper == "@@VERSION") return SqlValue::Text("Local engine " + m_session.Server().Properties().ProductVersion());
    if (upper == "@@SPID") return SqlValue::Int(m_session.SessionId());
    if (upper == "@@LANGUAGE") return SqlValue::Text(m_session.options.language);
    // The base frame is not counted: the batch itself has one frame and reads 0, and dynamic SQL
    // run from it has two and reads 1.
    if (upper == "@@NESTLEVEL") return SqlValue::Int(static_cast<std::int64_t>(m_frames.size()) - 1);
    // Can be a constant because SetOption refuses any DATEFIRST but 7.
    if (upper == "@@DATEFIRST") return SqlValue::Int(7);
    if (upper == "@@MAX_PRECISION") return SqlValue::Int(38);
    Undeclared(name);
}

SqlValue Executor::ParameterValue(int index) {
    const auto& params = Top().params;
    if (index < 0 || static_cast<std::size_t>(index) >= params.size()) throw errors::IncorrectSyntaxNear("?");
    return params[static_cast<std::size_t>(index)];
}

std::optional<DataType> Executor::VariableType(const std::string& name) {
    const auto& variables = Top().variables;
    const auto it = variables.find(name);
    // An unknown name gives no type here and no error; it is VariableValue that throws for it.
    if (it == variables.end()) return std::nullopt;
    return it->second.type;
}

bool Executor::IsUserFunction(const Name& name) {
    // A database part must name the current database, so "other.dbo.f" is answered with false and
    // no lookup. A name without a schema is looked for in dbo alone.
    if (name.parts.size() > 3 ||
        (!name.database().empty() && !server::NamesEqual(name.database(), m_session.Database().Name())))
        return false;
    const auto object =
        m_session.Database().Objects().Find(name.schema().empty() ? "dbo" : name.schema(), name.object());
    return object && (object->type == server::ObjectType::ScalarFunction ||
                      object->type == server::ObjectType::InlineTableFunction ||
                      object->type == server::ObjectType::TableFunction);
}

std::string Executor::CurrentDatabase() const {
    return m_session.Database().Name();
}

bool Executor::DatabaseExists(const std::string& name) const {
    return m_session.Server().DatabaseId(name) != 0;
}

void Executor::Prepare(SqliteTranslator& translator) {
    // Call this after translating, since it works on what the translator gathered, and before the
    // SQL runs. The views are refreshed last, so a statement that fails one of the checks does not
    // cost that work.
    translator.RequireResolvedColumns();
    CheckReads(translator);
    RefreshViews(translator);
}

void Executor::RefreshViews(SqliteTranslator& translator) {
    for (const auto& view : translator.Views()) RefreshCatalogView(m_session, view);
}

SqlValue Executor::Evaluate(const Expr& expr, std::optional<DataType>* type) {
    SqliteTranslator translator(*this);
    const std::string sql = "SELECT " + translator.Expression(expr);
    // Asked for before Prepare, so that anything the translator notes while finding the type is
    // covered by the checks too.
    if (type) *type = translator.TypeOf(expr);
    Prepare(translator);
    Query query(m_session.Sqlite(), sql, translator.Binds());
    if (!query.Step()) return SqlValue::Null();
    return query.Column(0);
}

bool Executor::Condition(const Expr& expr) {
    SqliteTranslator translator(*this);
    // A condition that is NULL falls to the ELSE: with @x NULL, "@x > 1" gives 0 and the IF or
    // WHILE takes it as false.
    const std::string sql = "SELECT CASE WHEN " + translator.Expression(expr) + " THEN 1 ELSE 0 END";
    Prepare(translator);
    Query query(m_session.Sqlite(), sql, translator.Binds());
    return query.Step() && query.Column(0).IsTrue();
}

void Executor::Declare(const DeclareStmt& stmt) {
    for (const auto& decl : stmt.variables) {
        if (decl.table) {
            DeclareTable(decl.name, *decl.table);
            continue;
        }
        CheckDataType(decl.type);
        // Tested before the initial value is evaluated, so a second declaration of a name fails
        // without running its expression.
        if (Top().variables.count(decl.name)) throw errors::VariableAlreadyDeclared(decl.name);
        Variable variable;
        variable.type = decl.type;
        if (decl.init) {
            std::optional<DataType> source;
            // The variable joins the frame only after this. Its initial value can therefore read
            // variables declared earlier in the same DECLARE but not itself, and a failed
            // conversion leaves it undeclared.
            const SqlValue value = Evaluate(*decl.init, &source);
            variable.value = ToVariable(value, source, decl.type);
        }
        Top().variables.emplace(decl.name, std::move(variable));
    }
}

SqlValue Executor::ToVariable(const SqlValue& value, const std::optional<DataType>& source, const DataType& target) {
    // For a text target the source type decides the wording, for example the scale of a decimal,
    // so CastText writes the text first. When the source type is unknown or CastText gives
    // nothing, the value is converted as it is.
    const TypeFamily family = FamilyOf(Lower(target.name));
    if (source && (family == TypeFamily::FixedText || family == TypeFamily::VarText))
        if (auto text = CastText(value, *source))
            return ConvertValue(SqlValue::Text(std::move(*text)), target, true, m_session.options.dateFormat);
    return ConvertValue(value, target, true, m_session.options.dateFormat);
}

void Executor::Assign(const std::string& name, const SqlValue& value, const std::optional<DataType>& source) {
    auto& variables = Top().variables;
    const auto it = variables.find(name);
    if (it == variables.end()) Undeclared(name);
    it->second.value = ToVariable(value, source, it->second.type);
}

void Executor::SetVariable(const SetVariableStmt& stmt) {
    std::optional<DataType> source;
    SqlValue value = Evaluate(*stmt.value, &source);
    if (stmt.op != "=") {
        const SqlValue current = VariableValue(stmt.name);
        const std::string op = stmt.op.substr(0, 1);
        // For SET @x += 2 with @x at 5, op is "+" and the SQL below adds the bound values 5 and 2.
        // source becomes the type of the sum, not that of the right side, because Assign converts
        // the result from it.
        source = ArithmeticType(op[0], VariableType(stmt.name), source);
        const std::string sql =
            "SELECT " + SqliteTranslator::ArithmeticSql(op, "?", "?", ArithmeticLetter(source, op[0]));
        Query query(m_session.Sqlite(), sql, {current, value});
        value = query.Step() ? query.Column(0) : SqlValue::Null();
    }
    Assign(stmt.name, value, source);
}

void Executor::SetOption(const SetOptionStmt& stmt) {
    auto& options = m_session.options;
    const bool on = stmt.value == "ON";
    // The options take effect one after another, so those listed ahead of a refused one stay
    // changed.
    for (const auto& option : stmt.options) {
        if (option == "NOCOUNT") {
            options.noCount = on;
        } else if (option == "ANSI_NULLS") {
            if (!on) throw errors::NotSupported("SET ANSI_NULLS OFF");
            options.ansiNulls = on;
        } else if (option == "QUOTED_IDENTIFIER") {
            options.quotedIdentifier = on;
        } else if (option == "DATEFORMAT") {
            static constexpr const char* kFormats[] = {"mdy", "dmy", "ymd", "ydm", "myd", "dym"};
            const std::string format = Lower(stmt.value);
            bool known = false;
            for (const char* candidate : kFormats) known = known || format == candidate;
            if (!known) throw errors::InvalidDateformat(MessageText(stmt.value));
            options.dateFormat = format;
        } else if (option == "LANGUAGE") {
            // another language names months and days in its words and reads dates in its order
            if (!apputil::EqualsNoCase(stmt.value, "us_english") && !apputil::EqualsNoCase(stmt.value, "english"))
                throw errors::NotSupported("SET LANGUAGE " + MessageText(stmt.value, 128));
            options.language = stmt.value;
        } else if (option == "DATEFIRST") {
            if (stmt.value != "7") throw errors::NotSupported("SET DATEFIRST " + MessageText(stmt.value, 32));
        } else if (option == "IDENTITY_INSERT") {
            const std::string table = ExistingTable(stmt.table);
            // One table at a time is noted: ON replaces the table set before, and OFF for a table
            // other than the noted one changes nothing.
            if (on)
                options.identityInsertTable = table;
            else if (server::NamesEqual(options.identityInsertTable, table))
                options.identityInsertTable.clear();
        } else if (option == "XACT_ABORT") {
            options.xactAbort = on;
        } else if (option == "ROWCOUNT") {
            if (stmt.value != "0") throw errors::NotSupported("SET ROWCOUNT");
        } else if (option == "IMPLICIT_TRANSACTIONS" || option == "FMTONLY" || option == "NOEXEC" ||
                   option == "PARSEONLY" || option == "SHOWPLAN_ALL" || option == "SHOWPLAN_TEXT" ||
                   option == "FORCEPLAN" || option == "STATISTICS") {
            if (on) throw errors::NotSupported("SET " + option + " ON");
        }
        // options that change results away from what the ODBC drivers set at connect
        static constexpr std::array<std::pair<std::string_view, bool>, 7> kFixed = {
            std::pair{"ANSI_WARNINGS", false},     std::pair{"CONCAT_NULL_YIELDS_NULL", false},
            std::pair{"NUMERIC_ROUNDABORT", true}, std::pair{"ANSI_NULL_DFLT_ON", false},
            std::pair{"ANSI_NULL_DFLT_OFF", true}, std::pair{"CURSOR_CLOSE_ON_COMMIT", true},
            std::pair{"ANSI_DEFAULTS", true}};
        // The flag in each pair is the setting that is refused: false for ANSI_WARNINGS refuses
        // OFF, and true for NUMERIC_ROUNDABORT refuses ON. ANSI_DEFAULTS is refused both ways,
        // whatever its flag says.
        for (const auto& [name, refused] : kFixed)
            if (option == name && (on == refused || name == "ANSI_DEFAULTS"))
                throw errors::NotSupported("SET " + option + (on ? " ON" : " OFF"));
        // The rest (ANSI_PADDING, ARITHABORT, ...) change nothing here that a result shows: the
        // engine behaves as under the options the ODBC drivers set at connect.
    }
}

void Executor::Message(std::string text) {
    // The observer comes first because the next line moves the text away.
    if (m_observer != nullptr) m_observer->Message(text, 0, 0, 1);
    m_result->messages.push_back(std::move(text));
}

void Executor::Count(long long rows) {
    m_session.rowCount = rows;
    // Each count replaces the one before, so the in-process result ends with the last one, while
    // the observer is told of them singly.
    m_result->rowsAffected = rows;
    // a function's own statements send the client no count (they run while its caller's rows are read)
    if (m_observer != nullptr && (m_frames.empty() || Top().function.empty()))
        m_observer->Count(rows, m_frames.size() > 1);
}

void Executor::Print(const PrintStmt& stmt) {
    std::optional<DataType> type;
    SqlValue value = Evaluate(*stmt.value, &type);
    // PRINT converts to text as CAST does: a datetime in the default style, "Dec 18 2026 10:03PM",
    // a decimal with its scale
    if (type && IsLegacyDateTimeType(*type))
        if (auto styled = FormatDateStyle(value, DataType{"varchar", 30, {}}, kDefaultStyle)) value = *styled;
    if (type)
        if (auto text = CastText(value, *type)) value = SqlValue::Text(std::move(*text));
    // A value that has no text prints as an empty message; the PRINT is not skipped.
    Message(value.ToText().value_or(""));
}

void Executor::Raiserror(const RaiserrorStmt& stmt) {
    std::vector<SqlValue> values;
    for (const auto& arg : stmt.args) values.push_back(Evaluate(*arg));
    // The statement must bring at least message, severity and state: values[0] to values[2] are
    // read unchecked, and the arguments for the placeholders start at the fourth.
    const SqlValue& first = values[0];
    std::string message;
    long native = 50000;
    if (first.type == SqlValue::Type::Integer) {
        // a message number: this engine keeps no messages of its own (sys.messages is empty)
        if (first.integer < 13000 || first.integer == 50000 || first.integer > 2147483647)
            throw errors::InvalidRaiserrorNumber(std::to_string(first.integer));
        // RAISERROR(60000, 16, 1) thus reaches the client as error 18054, with 60000 only in its
        // text. A message given as text keeps the number 50000.
        native = 18054;
        message = "Error " + std::to_string(first.integer) + ", severity " + values[1].ToText().value_or("") +
                  ", state " + values[2].ToText().value_or("") +
                  " was raised, but no message with that error number was found in sys.messages. If error is "
                  "larger than 50000, make sure the user-defined message is added using sp_addmessage.";
    } else {
        message = FormatRaiserror(first.ToText().value_or(""), std::vector<SqlValue>(values.begin() + 3, values.end()));
    }
    // the server reads a severity below 0 as 0 and one above 25 as 25
    const std::int64_t severity =
        std::clamp<std::int64_t>(ConvertValue(values[1], DataType{"int", {}, {}}, false).integer, 0, 25);
    // Because this stands before the severity test, severity 19 takes both the WITH LOG clause and
    // the sysadmin role.
    if (stmt.withLog && !m_session.IsSysadmin()) throw errors::RaiserrorWithLogNotAllowed();
    if (severity > 18 && !stmt.withLog) throw errors::RaiserrorSeverityNotAllowed();
    // 20 and above end the connection on the server
    if (severity > 19) throw errors::NotSupported("RAISERROR of severity " + std::to_string(severity));
    m_raisedSeverity = static_cast<long>(severity);
    m_raisedState = static_cast<long>(ConvertValue(values[2], DataType{"int", {}, {}}, false).integer);
    // Severity picks one of three ways out: 19 throws an error that ends the batch, 11 to 18 throw
    // a RaisedError that ends only its statement, and 10 or less becomes a message after which the
    // batch simply goes on.
    if (severity > 18)
        throw errors::UserError(message, native, static_cast<int>(severity), static_cast<int>(m_raisedState));
    if (severity > 10)
        throw RaisedError(
            errors::UserError(message, native, static_cast<int>(severity), static_cast<int>(m_raisedState)));
    if (m_observer != nullptr)
        m_observer->Message(message, native, static_cast<int>(severity), static_cast<int>(m_raisedState));
    m_result->messages.push_back(std::move(message));
}

void Executor::Exec(const ExecStmt& stmt) {
    std::vector<SqlValue> args;
    // Arguments are evaluated in the caller's frame, before the procedure is looked up. One
    // without a value goes in as NULL, and stmt is handed on as well, where the difference can
    // still be seen.
    for (const auto& arg : stmt.args) args.push_back(arg.value ? Evaluate(*arg.value) : SqlValue::Null());
    const std::string name = Lower(stmt.procedure.object());
    // The prefix alone does not settle it: a name that ExecSystemProcedure does not take falls
    // through to the procedures of the database. One that it does take returns 0.
    if ((name.rfind("sp_", 0) == 0 || name.rfind("xp_", 0) == 0) && ExecSystemProcedure(stmt, name, args)) {
        if (!stmt.returnVariable.empty()) Assign(stmt.returnVariable, SqlValue::Int(0));
        return;
    }
    const auto procedure = FindProcedure(stmt.procedure);
    if (!procedure) throw errors::StoredProcedureNotFound(stmt.procedure.text());
    // Checked against the schema and name of the object that was found, since the name in the
    // statement may leave the schema out.
    RequireObjectPermission("EXECUTE", procedure->object.schema, procedure->object.name);
    CallProcedure(stmt, *procedure, args);
}

void Executor::Use(const UseStmt& stmt) {
    m_session.Use(stmt.database);
}

void Executor::AlterDatabase(const AlterDatabaseStmt& stmt) {
    const std::string name = stmt.database.empty() ? m_session.Database().Name() : stmt.database;
    const bool current = server::NamesEqual(name, m_session.Database().Name());
    // For the current database its own roles are asked; changing any other database takes a
    // sysadmin.
    if (current ? !m_session.HasDatabaseRole({}) : !m_session.IsSysadmin()) throw errors::CannotAlterDatabase(name);
    if (stmt.option == "SINGLE_USER") {
        // every login's way in: held alone, it would lock the others out of the server
        if (server::NamesEqual(name, server::ServerFolder::kMasterDatabase)) throw errors::SingleUserOnMaster();
        m_session.HoldDatabase(name).SetSingleUser();
    } else if (stmt.option == "MULTI_USER") {
        if (auto* held = m_session.HeldDatabase(name))
            held->SetMultiUser();
        else
            m_session.Server().OpenDatabase(name);  // exists and nobody holds it alone: already multi-user
    } else if (stmt.option == "COMPATIBILITY_LEVEL") {
        // The session's own hold on the database is used when there is one; only without it is the
        // database opened through the server.
        if (auto* held = m_session.HeldDatabase(name))
            held->SetCompatibilityLevel(static_cast<int>(stmt.level));
        else
            m_session.Server().OpenDatabase(name)->SetCompatibilityLevel(static_cast<int>(stmt.level));
    } else {
        throw errors::NotSupported("ALTER DATABASE SET " + stmt.option);
    }
}

void Executor::Transaction(const TransactionStmt& stmt) {
    sqlite3* db = m_session.Db();
    if (stmt.action == "BEGIN") {
        // SQLite has no nested BEGIN, so only the outermost one reaches it. BEGIN, BEGIN, COMMIT,
        // COMMIT moves the count through 1, 2, 1, 0 and sends one BEGIN and one COMMIT. The count
        // goes up after ExecSql, so a failed BEGIN leaves it at 0.
        if (m_session.tranCount == 0) ExecSql(db, "BEGIN");
        ++m_session.tranCount;
    } else if (stmt.action == "COMMIT") {
        if (m_session.tranCount == 0) throw errors::CommitWithoutBegin();
        if (--m_session.tranCount == 0) ExecSql(db, "COMMIT");
    } else {
        if (m_session.tranCount == 0) throw errors::RollbackWithoutBegin();
        // A rollback ends all levels at once: the count goes from 3 straight to 0, and a COMMIT
        // after it is refused.
        m_session.tranCount = 0;
        Rollback();
    }
}

}  // namespace sqlstore::local::tsql
