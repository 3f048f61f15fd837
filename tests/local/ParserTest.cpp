#include <gtest/gtest.h>

#include <string>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/syntax/Parser.h"

using namespace sqlstore::local::tsql;

namespace {

std::string KindName(StmtKind kind) {
    switch (kind) {
        case StmtKind::Select:
            return "Select";
        case StmtKind::Insert:
            return "Insert";
        case StmtKind::Update:
            return "Update";
        case StmtKind::Delete:
            return "Delete";
        case StmtKind::Truncate:
            return "Truncate";
        case StmtKind::CreateTable:
            return "CreateTable";
        case StmtKind::AlterTable:
            return "AlterTable";
        case StmtKind::DropObjects:
            return "Drop";
        case StmtKind::CreateIndex:
            return "CreateIndex";
        case StmtKind::CreateModule:
            return "CreateModule";
        case StmtKind::Declare:
            return "Declare";
        case StmtKind::DeclareCursor:
            return "DeclareCursor";
        case StmtKind::SetVariable:
            return "SetVariable";
        case StmtKind::SetOption:
            return "SetOption";
        case StmtKind::If:
            return "If";
        case StmtKind::While:
            return "While";
        case StmtKind::Block:
            return "Block";
        case StmtKind::Break:
            return "Break";
        case StmtKind::Continue:
            return "Continue";
        case StmtKind::Return:
            return "Return";
        case StmtKind::Print:
            return "Print";
        case StmtKind::Raiserror:
            return "Raiserror";
        case StmtKind::Exec:
            return "Exec";
        case StmtKind::ExecString:
            return "ExecString";
        case StmtKind::Use:
            return "Use";
        case StmtKind::AlterDatabase:
            return "AlterDatabase";
        case StmtKind::OpenCursor:
            return "Open";
        case StmtKind::FetchCursor:
            return "Fetch";
        case StmtKind::CloseCursor:
            return "Close";
        case StmtKind::DeallocateCursor:
            return "Deallocate";
        case StmtKind::CreateLogin:
            return "CreateLogin";
        case StmtKind::AlterLogin:
            return "AlterLogin";
        case StmtKind::CreateUser:
            return "CreateUser";
        case StmtKind::CreateRole:
            return "CreateRole";
        case StmtKind::CreateSchema:
            return "CreateSchema";
        case StmtKind::AlterRole:
            return "AlterRole";
        case StmtKind::AlterServerRole:
            return "AlterServerRole";
        case StmtKind::Permission:
            return "Permission";
        case StmtKind::AlterAuthorization:
            return "AlterAuthorization";
        case StmtKind::Transaction:
            return "Transaction";
        case StmtKind::TryCatch:
            return "TryCatch";
        case StmtKind::Throw:
            return "Throw";
        case StmtKind::Empty:
            return "Empty";
        case StmtKind::ExecuteAs:
            return "ExecuteAs";
        case StmtKind::Revert:
            return "Revert";
    }
    return "?";
}

std::string Shape(const Stmt& stmt);

std::string Shapes(const std::vector<StmtPtr>& statements) {
    std::string text;
    for (const auto& stmt : statements) text += (text.empty() ? "" : " ") + Shape(*stmt);
    return text;
}

// The statement's kind; the statements inside control flow in parentheses, ELSE after '|'.
std::string Shape(const Stmt& stmt) {
    switch (stmt.kind) {
        case StmtKind::If: {
            const auto& ifStmt = static_cast<const IfStmt&>(stmt);
            return "If(" + Shape(*ifStmt.then) + (ifStmt.otherwise ? " | " + Shape(*ifStmt.otherwise) : "") + ")";
        }
        case StmtKind::While:
            return "While(" + Shape(*static_cast<const WhileStmt&>(stmt).body) + ")";
        case StmtKind::Block:
            return "Block(" + Shapes(static_cast<const BlockStmt&>(stmt).statements) + ")";
        default:
            return KindName(stmt.kind);
    }
}

// The statements' shapes, or the error's text.
std::string Parse(const char* batch) {
    try {
        Parser parser(batch);
        return Shapes(parser.ParseBatch());
    } catch (const sqlstore::engine::EngineError& error) {
        return std::string("error: ") + error.what();
    }
}

struct ParseCase {
    const char* batch;
    const char* expected;
};

}  // namespace

TEST(ParserTable, StatementKindsOrTheError) {
    const ParseCase cases[] = {
        // statements, with and without semicolons
        {"", ""},
        {";;", ""},
        {"SELECT 1", "Select"},
        {"SELECT 1; SELECT 2", "Select Select"},
        {"SELECT 1 SELECT 2", "Select Select"},
        {"(SELECT 1) UNION (SELECT 2)", "Select"},
        {"INSERT INTO T (a) VALUES (1) UPDATE T SET a = 2 DELETE FROM T TRUNCATE TABLE T",
         "Insert Update Delete Truncate"},
        {"INSERT T SELECT a FROM U", "Insert"},
        {"CREATE TABLE T (a int PRIMARY KEY, b varchar(10) NULL) DROP TABLE T", "CreateTable Drop"},
        {"DROP TABLE IF EXISTS T", "Drop"},
        {"CREATE INDEX IX ON T (a DESC)", "CreateIndex"},
        {"CREATE PROCEDURE P AS SELECT 1 SELECT 2", "CreateModule"},
        {"DECLARE @a int = 1, @b varchar(5); SET @a += 1 SET NOCOUNT ON", "Declare SetVariable SetOption"},
        {"DECLARE c CURSOR LOCAL FOR SELECT 1 OPEN c FETCH NEXT FROM c CLOSE c DEALLOCATE c",
         "DeclareCursor Open Fetch Close Deallocate"},
        {"PRINT 'a' RAISERROR('b', 16, 1) RETURN", "Print Raiserror Return"},
        {"EXEC P 1, @x = 2 EXEC ('SELECT 1') EXECUTE sp_executesql N'SELECT 1'", "Exec ExecString Exec"},
        {"P 1", "Exec"},
        {"EXECUTE AS USER = 'u' EXEC P REVERT", "ExecuteAs Exec Revert"},
        {"EXEC AS CALLER", "ExecuteAs"},
        {"EXECUTE AS USER = u", "error: Incorrect syntax near 'u'."},
        {"EXECUTE AS SOMEONE", "error: Incorrect syntax near 'SOMEONE'."},
        {"{CALL P}", "Exec"},
        {"USE master", "Use"},
        {"BEGIN TRAN COMMIT BEGIN TRANSACTION t ROLLBACK TRANSACTION t",
         "Transaction Transaction Transaction Transaction"},
        {"GRANT SELECT ON T TO u DENY INSERT ON T TO u REVOKE SELECT ON T FROM u", "Permission Permission Permission"},
        {"CREATE LOGIN x WITH PASSWORD = 'p' CREATE USER x FOR LOGIN x CREATE ROLE r ALTER ROLE r ADD MEMBER x",
         "CreateLogin CreateUser CreateRole AlterRole"},
        // control flow
        {"IF 1 = 1 PRINT 'a' ELSE PRINT 'b'", "If(Print | Print)"},
        {"IF 1 = 1 PRINT 'a'; ELSE PRINT 'b'", "If(Print | Print)"},
        {"IF 1 = 1 IF 2 = 2 PRINT 'a' ELSE PRINT 'b'", "If(If(Print | Print))"},
        {"IF 1 = 0 PRINT 'a' ELSE IF 1 = 1 PRINT 'b' ELSE PRINT 'c'", "If(Print | If(Print | Print))"},
        {"WHILE 1 = 1 BEGIN BREAK CONTINUE END", "While(Block(Break Continue))"},
        {"BEGIN END", "Block()"},
        {"BEGIN BEGIN SELECT 1 END PRINT 'x' END", "Block(Block(Select) Print)"},
        {"IF EXISTS (SELECT 1) BEGIN PRINT 'a' END SELECT 1", "If(Block(Print)) Select"},
        // near misses
        {"IF 1 = 1", "error: Incorrect syntax near '1'."},
        {"IF 1 = 1 ELSE PRINT 'b'", "error: Incorrect syntax near 'ELSE'."},
        {"IF 1 = 1 PRINT 'a' ELSE", "error: Incorrect syntax near 'ELSE'."},
        {"WHILE 1 = 1", "error: Incorrect syntax near '1'."},
        {"BEGIN PRINT 'a'", "error: Incorrect syntax near 'a'."},
        {"END", "error: Incorrect syntax near 'END'."},
        {"GOTO done", "error: GOTO is not supported by the local engine."},
        {"MERGE INTO T USING U ON T.a = U.a WHEN MATCHED THEN DELETE;",
         "error: MERGE is not supported by the local engine."},
        {"DBCC CHECKIDENT ('T', RESEED, 0)", "error: DBCC CHECKIDENT is not supported by the local engine."},
        {"SAVE TRAN s", "error: SAVE TRAN is not supported by the local engine."},
        {"SELECT TOP 1 WITH TIES a FROM T ORDER BY a",
         "error: TOP ... WITH TIES is not supported by the local engine."},
        {"SELECT ROW_NUMBER() OVER (ORDER BY a) FROM T",
         "error: The OVER clause of ROW_NUMBER is not supported by the local engine."},
        {"Enable 1", "Exec"},
        {"SELECT IIF(a = 1, 'x', 'y') FROM T", "Select"},
        {"SELECT IIF(a = 1, 'x') FROM T", "error: The iif function requires 3 arguments."},
        {"CREATE VIEW V AS SELECT a FROM T ORDER BY a",
         "error: The ORDER BY clause is invalid in views, inline functions, derived tables, subqueries, and common "
         "table expressions, unless TOP, OFFSET or FOR XML is also specified."},
        {"SELECT * FROM (SELECT a FROM T ORDER BY a) AS d",
         "error: The ORDER BY clause is invalid in views, inline functions, derived tables, subqueries, and common "
         "table expressions, unless TOP, OFFSET or FOR XML is also specified."},
        {"CREATE VIEW V AS SELECT TOP 5 a FROM T ORDER BY a", "CreateModule"},
        {"SELECT * FROM (SELECT TOP 1 a FROM T ORDER BY a) AS d WHERE EXISTS (SELECT TOP 1 b FROM U ORDER BY b)",
         "Select"},
        {"done: PRINT 'a'", "error: Incorrect syntax near ':'."},
        {"BEGIN TRY SELECT 1 END TRY BEGIN CATCH END CATCH", "TryCatch"},
        {"SELECT 1 FROM", "error: Incorrect syntax near 'FROM'."},
        {"SELECT FROM T", "error: Incorrect syntax near 'FROM'."},
        {"SELECT * FROM table", "error: Incorrect syntax near 'table'."},
        {"SELECT select FROM T", "error: Incorrect syntax near 'select'."},
        {"CREATE TABLE order (a int)", "error: Incorrect syntax near 'order'."},
        {"CREATE TABLE [order] (a int)", "CreateTable"},
        {"DECLARE @from int SELECT @from", "Declare Select"},
        // table-valued functions as sources, joined and applied
        {"SELECT * FROM dbo.F(1, 'a') AS f", "Select"},
        {"SELECT * FROM dbo.F() f JOIN T ON T.a = f.a", "Select"},
        {"SELECT * FROM T CROSS APPLY dbo.F(T.a) f OUTER APPLY dbo.G(f.b) AS g", "Select"},
        {"SELECT * FROM T (NOLOCK)", "Select"},
        {"SELECT * FROM dbo.F(1", "error: Incorrect syntax near '1'."},
        {"SELECT * FROM T CROSS APPLY", "error: Incorrect syntax near 'APPLY'."},
        {"SELECT * FROM T OUTER APPLY dbo.F(1) f ON 1 = 1", "error: Incorrect syntax near 'ON'."},
        {"SELECT * FROM T APPLY dbo.F(1) f", "error: Incorrect syntax near 'dbo'."},
        {"SELECT 1 )", "error: Incorrect syntax near ')'."},
        {"SELECT (1", "error: Incorrect syntax near '1'."},
        {"SELECT 1 +", "error: Incorrect syntax near '+'."},
        {"SELECT 1 garbage garbage", "error: Incorrect syntax near 'garbage'."},
        {"SELECT 1 WHERE", "error: Incorrect syntax near 'WHERE'."},
        {"SELECT CASE WHEN 1 = 1 THEN 1", "error: Incorrect syntax near '1'."},
        {"SELECT CASE END", "error: Incorrect syntax near 'END'."},
        {"SELECT 'abc", "error: Unclosed quotation mark after the character string 'abc'."},
        {"SELECT N'abc", "error: Unclosed quotation mark after the character string 'abc'."},
        {"SELECT [abc", "error: Unclosed quotation mark after the character string 'abc'."},
        {"SELECT \"abc", "error: Unclosed quotation mark after the character string 'abc'."},
        {"SELECT 1 /* open", "error: Missing end comment mark '*/'."},
        {"SELECT 1 -- a comment to the end", "Select"},
        {"SELECT 1 WITH (NOLOCK)", "error: Incorrect syntax near '('."},
        {"SELECT * FROM T WITH (FASTEST)", "error: Incorrect syntax near 'FASTEST'."},
        {"SELECT a FROM T ORDER BY a OPTION (RECOMPILE)", "error: Incorrect syntax near 'OPTION'."},
        {"SET @x", "error: Incorrect syntax near '@x'."},
        {"DECLARE x int", "error: Incorrect syntax near 'int'."},
        {"INSERT INTO T VALUES (1", "error: Incorrect syntax near '1'."},
        {"DROP", "error: Incorrect syntax near 'DROP'."},
        {"CREATE", "error: Incorrect syntax near 'CREATE'."},
        {"Declare", "error: Incorrect syntax near 'Declare'."},
        {"EXEC", "error: Incorrect syntax near 'EXEC'."},
        // type sizes are whole numbers that fit
        {"DECLARE @v varchar(99999999999999999999) = 'a'",
         "error: The size (99999999999999999999) given to the type 'varchar' exceeds the maximum allowed for any "
         "data type (8000)."},
        {"DECLARE @v decimal(5, 99999999999)", "error: The scale must be less than or equal to the precision."},
        {"DECLARE @v varchar(1.5)", "error: Incorrect syntax near '1.5'."},
        {"DECLARE @v decimal(10, 2), @w varchar(max)", "Declare"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.batch);
        EXPECT_EQ(Parse(c.batch), c.expected);
    }
}
