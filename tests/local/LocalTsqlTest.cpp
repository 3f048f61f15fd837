#include <gtest/gtest.h>

#include "tests/local/LocalTsqlSession.h"

TEST_F(LocalTsql, SmokeCreateInsertSelect)
{
    Run("CREATE TABLE [dbo].[T] (id int IDENTITY(1,1) PRIMARY KEY, name nvarchar(50) NOT NULL)");
    Run("INSERT INTO T (name) VALUES (N'a''b'); INSERT INTO T VALUES ('c')");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t WHERE NAME = 'C'"), "1");
    EXPECT_EQ(Scalar("SELECT name FROM T WHERE id = 1"), "a'b");
}

namespace {

struct Case {
    const char* batch;
    std::optional<std::string> value;   // the last result's first value, or
    const char* error;                  // the error's text
};

const Case kCases[] = {
    {"SELECT 1 + 1", "2", nullptr},
    {"SELECT 'a' + 'b'", "ab", nullptr},
    {"SELECT 'All Staff' WHERE 'All Staff' = 'ALL STAFF'", "All Staff", nullptr},
    {"DECLARE @x int = 5; SET @x += 2; SELECT @x", "7", nullptr},
    {"DECLARE @s varchar(3) = 'abcdef' SELECT @s", "abc", nullptr},
    {"DECLARE @n int SELECT @n = COUNT(*) FROM sys.objects WHERE 1 = 0 SELECT @n", "0", nullptr},
    {"IF NOT EXISTS (SELECT * FROM sys.objects WHERE name = 'nothing') SELECT 'absent' ELSE SELECT 'present'",
     "absent", nullptr},
    {"IF 1 = 0 BEGIN SELECT 1 END ELSE BEGIN SELECT 2 END", "2", nullptr},
    {"DECLARE @i int = 0 WHILE @i < 5 BEGIN SET @i = @i + 1 IF @i = 3 BREAK END SELECT @i", "3", nullptr},
    {"SELECT LEN('ab  ')", "2", nullptr},
    {"SELECT DATALENGTH('abc')", "3", nullptr},
    {"SELECT LEFT('abcdef', 2)", "ab", nullptr},
    {"SELECT SUBSTRING('abcdef', 2, 3)", "bcd", nullptr},
    {"SELECT CHARINDEX('.', '16.0.1000')", "3", nullptr},
    {"SELECT ISNULL(NULL, 'x')", "x", nullptr},
    {"SELECT PARSENAME('[dbo].[T]', 1)", "T", nullptr},
    {"SELECT CONVERT(int, '42') + 1", "43", nullptr},
    {"SELECT CAST(12 AS varchar(10)) + 'x'", "12x", nullptr},
    {"SELECT DB_NAME()", "Quillex", nullptr},
    {"SELECT SUSER_SNAME()", "TestAdmin", nullptr},
    {"SELECT TOP 1 name FROM master.sys.server_principals WHERE name = 'SA'", "sa", nullptr},
    {"EXEC('SELECT ''dyn''')", "dyn", nullptr},
    {"EXEC('EXEC(''SELECT 7'')')", "7", nullptr},
    {"SELECT 'x' WHERE 'abc' LIKE 'A[a-c]C'", "x", nullptr},
    {"SELECT OBJECT_ID('dbo.Nope')", std::nullopt, nullptr},
    {"SELECT \"a\" FROM (SELECT 1 AS a) AS t", "1", nullptr},
    {"SELECT N'it''s'", "it's", nullptr},
    {"SELECT /* a /* nested */ b */ 5 -- trailing", "5", nullptr},
    {"SET NOCOUNT ON; SET ANSI_NULLS ON; SET QUOTED_IDENTIFIER ON; SET DATEFORMAT dmy; SELECT 1", "1", nullptr},
    {"SELECT 1 UNION ALL SELECT 2; SELECT @@ROWCOUNT", "2", nullptr},
    {"SELECT CASE WHEN 'b' BETWEEN 'A' AND 'C' THEN 'in' ELSE 'out' END", "in", nullptr},
    {"SELECT * FROM Missing", std::nullopt, "Invalid object name 'Missing'."},
    {"SELECT nope FROM sys.objects", std::nullopt, "Invalid column name 'nope'."},
    {"SELECT 1 FROM", std::nullopt, "Incorrect syntax near 'FROM'."},
    {"SELECT @undeclared", std::nullopt, "Must declare the scalar variable \"@undeclared\"."},
    {"RAISERROR('Unable to grant ''%s'' to %d', 18, 127, 'x', 5)", std::nullopt, "Unable to grant 'x' to 5"},
    {"SELECT 'unclosed", std::nullopt, "Unclosed quotation mark after the character string 'unclosed'."},
    {"SELECT 1; SELECT * FROM Missing2", std::nullopt, "Invalid object name 'Missing2'."},
    {"PRINT 'a' CREATE PROCEDURE p AS SELECT 1", std::nullopt,
     "'CREATE PROCEDURE' must be the first statement in a query batch."},
    {"SELECT NOSUCHFUNC(1)", std::nullopt, "'NOSUCHFUNC' is not a recognized built-in function name."},
    {"SELECT CONVERT(int, 'abc')", std::nullopt,
     "Conversion failed when converting the varchar value 'abc' to data type int."},
    {"BACKUP DATABASE x TO DISK = 'y'", std::nullopt, "Incorrect syntax near 'BACKUP'."},
    {"GO", std::nullopt, "Incorrect syntax near 'GO'."},
    {"EXEC NoSuchProc", std::nullopt, "Could not find stored procedure 'NoSuchProc'."},
    {"SELECT * FROM sqlite_schema", std::nullopt, "Invalid object name 'sqlite_schema'."},
    {"SELECT * FROM [$dbu_objects]", std::nullopt, "Invalid object name '$dbu_objects'."},
    {"DROP TABLE Nope", std::nullopt, "Cannot drop the table 'Nope', because it does not exist or you do not have permission."},
    {"DECLARE @a int DECLARE @a int", std::nullopt,
     "The variable name '@a' has already been declared. Variable names must be unique within a query batch or stored "
     "procedure."},
    {"DECLARE @t TABLE (a int)", std::nullopt, "Incorrect syntax near 'TABLE'."},
    {"SELECT * FROM dbo.SplitAddress('a,b', ',')", std::nullopt, "Incorrect syntax near '('."},
    {"USE NoSuchDatabase", std::nullopt, "Database 'NoSuchDatabase' does not exist. Make sure that the name is entered correctly."},
};

}  // namespace

TEST_F(LocalTsql, StatementTable)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.batch);
        if (c.error) {
            EXPECT_EQ(Error(c.batch), c.error);
        } else {
            EXPECT_EQ(Scalar(c.batch), c.value);
        }
    }
}

TEST_F(LocalTsql, PrintAndLowSeverityRaiserrorAreMessages)
{
    const BatchResult result = Run("PRINT 'one' RAISERROR('two %s', 10, 1, 'x') PRINT NULL");
    EXPECT_EQ(result.messages, (std::vector<std::string>{"one", "two x", ""}));
    EXPECT_TRUE(result.resultSets.empty());
}

TEST_F(LocalTsql, AFailingBatchStopsAtTheFailure)
{
    Run("CREATE TABLE Steps (n int)");
    EXPECT_EQ(Error("INSERT INTO Steps VALUES (1) INSERT INTO Nowhere VALUES (2) INSERT INTO Steps VALUES (3)"),
              "Invalid object name 'Nowhere'.");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Steps"), "1");
}

TEST_F(LocalTsql, ParametersBindValuesNeverText)
{
    Run("CREATE TABLE P (a nvarchar(max), b int)");
    const std::vector<sqlstore::engine::Value> params = {std::string("x'); DROP TABLE P; --"), std::string("7")};
    db->execute("INSERT INTO P (a, b) VALUES (?, ?)", params);
    EXPECT_EQ(Scalar("SELECT a FROM P WHERE b = 7"), "x'); DROP TABLE P; --");
    EXPECT_EQ(Error("INSERT INTO P (a, b) VALUES (?, ?)"), "The batch has 2 parameter markers but 0 values were given.");
}

TEST_F(LocalTsql, SecurityStatementsKeepTheirRecords)
{
    Run("IF NOT EXISTS (SELECT * FROM sys.server_principals WHERE name = N'QuillexDM') "
        "CREATE LOGIN [QuillexDM] WITH PASSWORD = N'dm''pw', DEFAULT_DATABASE = [Quillex], DEFAULT_LANGUAGE = [British], "
        "CHECK_POLICY = OFF");
    Run("IF NOT EXISTS (SELECT * FROM sys.database_principals WHERE name = N'QuillexDM') "
        "CREATE USER [QuillexDM] FOR LOGIN [QuillexDM]");
    Run("EXEC sp_addrolemember N'db_datareader', N'QuillexDM'");
    Run("CREATE PROCEDURE ListDataMiningDatasources AS SELECT 1");
    Run("GRANT EXECUTE ON [dbo].[ListDataMiningDatasources] TO [QuillexDM]");
    Run("CREATE ROLE Readers AUTHORIZATION dbo; ALTER ROLE Readers ADD MEMBER QuillexDM");
    EXPECT_EQ(Scalar("SELECT type FROM sys.database_principals WHERE name = 'quillexdm'"), "S");
    EXPECT_EQ(Scalar("SELECT default_language_name FROM sys.server_principals WHERE name = 'QuillexDM'"), "British");
    // the new login reaches the database, reads through db_datareader, and may run what it was granted
    auto dm = server.Connect("QuillexDM", "dm'pw");
    EXPECT_EQ(dm->execute("SELECT IS_MEMBER('db_datareader')").resultSets.at(0).rows.at(0).at(0), "1");
    EXPECT_NO_THROW(dm->execute("EXEC ListDataMiningDatasources"));
    try {
        dm->execute("CREATE TABLE Nope (a int)");
        ADD_FAILURE() << "a reader made a table";
    } catch (const EngineError& error) {
        EXPECT_STREQ(error.what(), "CREATE, ALTER or DROP permission denied in database 'Quillex'.");
    }
    EXPECT_THROW(dm->execute("CREATE LOGIN Evil WITH PASSWORD = 'x'"), EngineError);
    Run("DROP USER QuillexDM");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sys.database_principals WHERE name = 'QuillexDM'"), "0");
}

TEST_F(LocalTsql, WrongPasswordIsARefusedLogin)
{
    try {
        server.Connect(LocalServerFixture::kAdmin, "wrong");
        ADD_FAILURE() << "a wrong password was let in";
    } catch (const sqlstore::engine::ConnectError& error) {
        EXPECT_STREQ(error.what(), "Login failed for user 'TestAdmin'.");
    }
}

TEST_F(LocalTsql, ProgrammableObjectsAreStoredNotRun)
{
    Run("IF EXISTS (SELECT * FROM sys.objects WHERE object_id = OBJECT_ID(N'[dbo].[SplitAddress]') AND type IN "
        "(N'FN', N'IF', N'TF')) DROP FUNCTION [dbo].[SplitAddress]");
    Run("CREATE FUNCTION [dbo].[SplitAddress] (@address varchar(255), @delimiter char(1))\r\n"
        "RETURNS @t TABLE (Line1 varchar(255), Line2 varchar(255))\r\nAS\r\nBEGIN\r\n RETURN\r\nEND");
    EXPECT_EQ(Scalar("SELECT type FROM sys.objects WHERE name = 'SplitAddress'"), "TF");
    Run("IF OBJECT_ID('dbo.SplitAddress') IS NOT NULL DROP FUNCTION dbo.SplitAddress");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sys.objects WHERE name = 'SplitAddress'"), "0");
    Run("CREATE VIEW V AS SELECT 1 AS one");
    EXPECT_EQ(Error("CREATE VIEW V AS SELECT 2 AS two"), "There is already an object named 'V' in the database.");
    Run("ALTER VIEW V AS SELECT 2 AS two");
}

TEST_F(LocalTsql, IdentityTablesOfTheScripts)
{
    Run("CREATE TABLE [dbo].[DataMiningDatasources] ([DatasourceId] [int] IDENTITY(1,1) NOT NULL PRIMARY KEY, "
        "[DatasourceName] [nvarchar](128) NOT NULL UNIQUE, [DatasourceSP] [nvarchar](128) NOT NULL UNIQUE, "
        "[DatasourceVersion] [int] NULL)");
    Run("INSERT INTO DataMiningDatasources VALUES ('All data', 'VQA_GetClientData', 52)");
    Run("INSERT INTO DataMiningDatasources (DatasourceName, DatasourceSP, DatasourceVersion) "
        "VALUES ('data cube', 'CubeDatasource', 9)");
    EXPECT_EQ(Scalar("SELECT DatasourceId FROM DataMiningDatasources WHERE DatasourceSP = 'cubedatasource'"), "2");
    EXPECT_EQ(Scalar("SELECT SCOPE_IDENTITY()"), "2");
    EXPECT_EQ(Error("INSERT INTO DataMiningDatasources (DatasourceName, DatasourceSP) VALUES ('All Data', 'x')"),
              "Violation of UNIQUE KEY constraint. Cannot insert duplicate key in object 'dbo.DataMiningDatasources'.");
    EXPECT_EQ(Error("INSERT INTO DataMiningDatasources (DatasourceId, DatasourceName, DatasourceSP) VALUES (9, 'a', 'b')"),
              "Cannot insert explicit value for identity column in table 'DataMiningDatasources' when IDENTITY_INSERT "
              "is set to OFF.");
    EXPECT_EQ(Scalar("SELECT TOP 1 DatasourceName FROM DataMiningDatasources ORDER BY DatasourceId DESC"), "data cube");
}
