#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "libs/sqlstore/local/server/Collation.h"
#include "platform/afx/NoCase.h"

#include "tests/local/LocalTsqlSession.h"

TEST_F(LocalTsql, SmokeCreateInsertSelect) {
    Run("CREATE TABLE [dbo].[T] (id int IDENTITY(1,1) PRIMARY KEY, name nvarchar(50) NOT NULL)");
    Run("INSERT INTO T (name) VALUES (N'a''b'); INSERT INTO T VALUES ('c')");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t WHERE NAME = 'C'"), "1");
    EXPECT_EQ(Scalar("SELECT name FROM T WHERE id = 1"), "a'b");
}

// The statement table lives in tests/contract/cases; these answers depend on this fixture's names.
TEST_F(LocalTsql, SessionFunctionsNameTheFixturesDatabaseAndLogin) {
    EXPECT_EQ(Scalar("SELECT DB_NAME()"), "Quillex");
    EXPECT_EQ(Scalar("SELECT SUSER_SNAME()"), "TestAdmin");
}

TEST_F(LocalTsql, PrintAndLowSeverityRaiserrorAreMessages) {
    const BatchResult result = Run("PRINT 'one' RAISERROR('two %s', 10, 1, 'x') PRINT NULL");
    EXPECT_EQ(result.messages, (std::vector<std::string>{"one", "two x", ""}));
    EXPECT_TRUE(result.resultSets.empty());
}

TEST_F(LocalTsql, AFailingBatchStopsAtTheFailure) {
    Run("CREATE TABLE Steps (n int)");
    EXPECT_EQ(Error("INSERT INTO Steps VALUES (1) INSERT INTO Nowhere VALUES (2) INSERT INTO Steps VALUES (3)"),
              "Invalid object name 'Nowhere'.");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Steps"), "1");
}

TEST_F(LocalTsql, ParametersBindValuesNeverText) {
    Run("CREATE TABLE P (a nvarchar(max), b int)");
    const std::vector<sqlstore::engine::Value> params = {std::string("x'); DROP TABLE P; --"), std::string("7")};
    db->execute("INSERT INTO P (a, b) VALUES (?, ?)", params);
    EXPECT_EQ(Scalar("SELECT a FROM P WHERE b = 7"), "x'); DROP TABLE P; --");
    EXPECT_EQ(Error("INSERT INTO P (a, b) VALUES (?, ?)"),
              "The parameterized query expects the parameter '@P1', which was not supplied.");
}

TEST_F(LocalTsql, SecurityStatementsKeepTheirRecords) {
    Run("IF NOT EXISTS (SELECT * FROM sys.server_principals WHERE name = N'QuillexDM') "
        "CREATE LOGIN [QuillexDM] WITH PASSWORD = N'dm''pw', DEFAULT_DATABASE = [Quillex], DEFAULT_LANGUAGE = "
        "[British], "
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
    // the grant lets the call past the permission check, and the body runs
    EXPECT_EQ(dm->execute("EXEC ListDataMiningDatasources").resultSets.at(0).rows.at(0).at(0), "1");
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

TEST_F(LocalTsql, WrongPasswordIsARefusedLogin) {
    try {
        server.Connect(LocalServerFixture::kAdmin, "wrong");
        ADD_FAILURE() << "a wrong password was let in";
    } catch (const sqlstore::engine::ConnectError& error) {
        EXPECT_STREQ(error.what(), "Login failed for user 'TestAdmin'.");
    }
}

TEST_F(LocalTsql, ProgrammableObjectsAreKeptInTheCatalog) {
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
    EXPECT_EQ(Scalar("SELECT two FROM V"), "2");
}

TEST_F(LocalTsql, IdentityTablesOfTheScripts) {
    Run("CREATE TABLE [dbo].[DataMiningDatasources] ([DatasourceId] [int] IDENTITY(1,1) NOT NULL PRIMARY KEY, "
        "[DatasourceName] [nvarchar](128) NOT NULL UNIQUE, [DatasourceSP] [nvarchar](128) NOT NULL UNIQUE, "
        "[DatasourceVersion] [int] NULL)");
    Run("INSERT INTO DataMiningDatasources VALUES ('All data', 'VQA_GetClientData', 52)");
    Run("INSERT INTO DataMiningDatasources (DatasourceName, DatasourceSP, DatasourceVersion) "
        "VALUES ('data cube', 'CubeDatasource', 9)");
    EXPECT_EQ(Scalar("SELECT DatasourceId FROM DataMiningDatasources WHERE DatasourceSP = 'cubedatasource'"), "2");
    EXPECT_EQ(Scalar("SELECT SCOPE_IDENTITY()"), "2");
    const std::string duplicate =
        Error("INSERT INTO DataMiningDatasources (DatasourceName, DatasourceSP) VALUES ('All Data', 'x')");
    EXPECT_THAT(duplicate, ::testing::StartsWith("Violation of UNIQUE KEY constraint 'UQ__DataMini__"));
    EXPECT_THAT(duplicate, ::testing::EndsWith("'. Cannot insert duplicate key in object 'dbo.DataMiningDatasources'. "
                                               "The duplicate key value is (All Data)."));
    EXPECT_EQ(
        Error("INSERT INTO DataMiningDatasources (DatasourceId, DatasourceName, DatasourceSP) VALUES (9, 'a', 'b')"),
        "Cannot insert explicit value for identity column in table 'DataMiningDatasources' when IDENTITY_INSERT "
        "is set to OFF.");
    EXPECT_EQ(Scalar("SELECT TOP 1 DatasourceName FROM DataMiningDatasources ORDER BY DatasourceId DESC"), "data cube");
}

namespace {

std::filesystem::path DatabaseFileIn(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".db" && entry.path().stem().string().rfind("quillex", 0) == 0)
            return entry.path();
    return {};
}

// The database's file, rewritten as the previous format wrote it: character columns under
// SQLite's NOCASE and the format stamp before the collation.
void RewriteAsPreviousFormat(const std::filesystem::path& folder) {
    const std::filesystem::path file = DatabaseFileIn(folder);
    ASSERT_FALSE(file.empty());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlstore::local::server::RegisterCollation(db);
    const char* sql =
        "PRAGMA writable_schema = ON;"
        "UPDATE sqlite_schema SET sql = replace(sql, 'COLLATE TSQL_CI', 'COLLATE NOCASE') WHERE type = 'table';"
        "PRAGMA writable_schema = OFF;"
        "UPDATE \"$dbu_info\" SET value = 'dbu-local-database-1' WHERE key = 'format';";
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

}  // namespace

TEST_F(LocalTsql, AFileOfThePreviousFormatIsConvertedToTheCollationOnOpen) {
    Run("CREATE TABLE Accounts (code varchar(10) NOT NULL PRIMARY KEY, kind char(2) NOT NULL)");
    Run("CREATE INDEX IX_Accounts_Kind ON Accounts (kind)");
    Run("INSERT INTO Accounts VALUES ('abc', 'P'), ('Def', 'U')");
    db.reset();
    RewriteAsPreviousFormat(server.Folder());
    db = server.Connect();
    EXPECT_EQ(Scalar("SELECT code FROM Accounts WHERE code = 'ABC  '"), "abc");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Accounts WHERE kind = 'p'"), "1");
    EXPECT_THAT(Error("INSERT INTO Accounts VALUES ('DEF ', 'U')"),
                ::testing::StartsWith("Violation of PRIMARY KEY constraint 'PK__Accounts__"));
    // converted once: the next connection opens it as a file of this format
    db.reset();
    db = server.Connect();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Accounts WHERE code IN ('abc ', 'def')"), "2");
}

namespace {

// The collation as the previous format had it: ASCII letters only without regard to case.
int AsciiOnlyCompare(void*, int lengthA, const void* a, int lengthB, const void* b) {
    auto trimmed = [](const void* text, int length) {
        std::string_view view(static_cast<const char*>(text), static_cast<std::size_t>(length));
        while (!view.empty() && view.back() == ' ') view.remove_suffix(1);
        return view;
    };
    return dbu::CompareNoCase(trimmed(a, lengthA), trimmed(b, lengthB));
}

// Runs sql on the database's file as the previous format's collation orders it, and stamps
// the file with that format.
void WriteAsAsciiOnlyFormat(const std::filesystem::path& folder, const std::string& sql) {
    const std::filesystem::path file = DatabaseFileIn(folder);
    ASSERT_FALSE(file.empty());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_create_collation_v2(db, "TSQL_CI", SQLITE_UTF8, nullptr, AsciiOnlyCompare, nullptr);
    const std::string all = sql + ";UPDATE \"$dbu_info\" SET value = 'dbu-local-database-2' WHERE key = 'format';";
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, all.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// The first value a query of the database's file gives, under this version's collation.
std::string FirstValueOf(const std::filesystem::path& folder, const char* sql) {
    sqlite3* db = nullptr;
    std::string value;
    if (sqlite3_open_v2(DatabaseFileIn(folder).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlstore::local::server::RegisterCollation(db);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        if (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return value;
}

std::string FormatOf(const std::filesystem::path& folder) {
    return FirstValueOf(folder, "SELECT value FROM \"$dbu_info\" WHERE key = 'format'");
}

std::string IntegrityOf(const std::filesystem::path& folder) {
    return FirstValueOf(folder, "PRAGMA integrity_check");
}

}  // namespace

TEST_F(LocalTsql, AFileIndexedUnderAsciiOnlyCaseIsReindexedOnOpen) {
    Run("CREATE TABLE Clients (name nvarchar(40) NOT NULL PRIMARY KEY)");
    db.reset();
    // in ASCII-only order Z sorts before both; after the change ähnlich sorts before Äpfel
    WriteAsAsciiOnlyFormat(server.Folder(),
                           "INSERT INTO Clients VALUES ('Zebra'), ('\xC3\x84pfel'), ('\xC3\xA4hnlich')");
    db = server.Connect();
    EXPECT_EQ(Scalar("SELECT name FROM Clients WHERE name = N'\xC3\xA4pfel'"), "\xC3\x84pfel");
    EXPECT_EQ(Scalar("SELECT name FROM Clients WHERE name = N'\xC3\x84HNLICH'"), "\xC3\xA4hnlich");
    EXPECT_THAT(Error("INSERT INTO Clients VALUES (N'\xC3\xA4PFEL')"),
                ::testing::StartsWith("Violation of PRIMARY KEY constraint 'PK__Clients__"));
    db.reset();
    EXPECT_EQ(IntegrityOf(server.Folder()), "ok");
    EXPECT_EQ(FormatOf(server.Folder()), "dbu-local-database-4");
}

TEST_F(LocalTsql, AFileWhoseKeyHoldsBothCasesOfALetterIsRefusedAndLeftAsItWas) {
    Run("CREATE TABLE Clients (name nvarchar(40) NOT NULL PRIMARY KEY)");
    db.reset();
    WriteAsAsciiOnlyFormat(server.Folder(), "INSERT INTO Clients VALUES ('\xC3\x84rzte'), ('\xC3\xA4rzte')");
    try {
        db = server.Connect();
        ADD_FAILURE() << "opened";
    } catch (const sqlstore::engine::EngineError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("could not be brought to this version's collation (two values "
                                                       "of a unique key or index (Clients.name) differ only in the "
                                                       "case of letters beyond ASCII"));
    }
    EXPECT_EQ(FormatOf(server.Folder()), "dbu-local-database-2");
}

TEST_F(LocalTsql, ErrorTextsQuoteWholeCharactersOnly) {
    struct Case {
        std::string batch;
        std::string error;
    };
    const Case cases[] = {
        {"SELECT * FROM [T\xC3\xA9\x01st]", "Invalid object name 'T\xC3\xA9st'."},
        {std::string("SELECT * FROM [a\0b]", 19), "Invalid object name 'ab'."},
        {"SELECT 'ab\x80\xC3\xA9\x1B", "Unclosed quotation mark after the character string 'ab\xC3\xA9'."},
        {"SELECT * FROM [\xE2\x82]", "Invalid object name ''."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.batch);
        EXPECT_EQ(Error(c.batch), c.error);
    }
}
