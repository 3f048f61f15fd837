#include <gtest/gtest.h>

#include "tests/local/LocalTsqlSession.h"

namespace {

using Rows = std::vector<std::vector<sqlstore::engine::Value>>;

struct RowsCase {
    const char* batch;
    Rows rows;
};

}  // namespace

class TsqlCatalog : public LocalTsql {
protected:
    TsqlCatalog()
    {
        Run("CREATE TABLE Client (nId int IDENTITY(1,1) PRIMARY KEY, strName nvarchar(50) NOT NULL DEFAULT 'x', "
            "strCode varchar(10) NULL, mAmount decimal(10,2) NULL, dtWhen datetime NOT NULL DEFAULT GETDATE(), "
            "txtNotes ntext NULL, bFlag bit NOT NULL DEFAULT 0, sName sysname NULL)");
        Run("CREATE TABLE Line (nId int NOT NULL PRIMARY KEY, nClient int NOT NULL REFERENCES Client (nId), "
            "strCode varchar(10) UNIQUE)");
        Run("CREATE INDEX IX_Line_Client ON Line (nClient)");
        Run("CREATE PROCEDURE GetClients AS SELECT * FROM Client");
    }
    void Table(std::initializer_list<RowsCase> cases)
    {
        for (const RowsCase& c : cases) {
            SCOPED_TRACE(c.batch);
            const BatchResult result = Run(c.batch);
            ASSERT_FALSE(result.resultSets.empty());
            EXPECT_EQ(result.resultSets.back().rows, c.rows);
        }
    }
};

TEST_F(TsqlCatalog, ColumnsAndTypesAsTheServerListsThem)
{
    Table({
        {"SELECT name, column_id, system_type_id, user_type_id, max_length, precision, scale, is_nullable, is_identity "
         "FROM sys.columns WHERE object_id = OBJECT_ID('dbo.Client') ORDER BY column_id",
         {{"nId", "1", "56", "56", "4", "10", "0", "0", "1"},
          {"strName", "2", "231", "231", "100", "0", "0", "0", "0"},
          {"strCode", "3", "167", "167", "10", "0", "0", "1", "0"},
          {"mAmount", "4", "106", "106", "9", "10", "2", "1", "0"},
          {"dtWhen", "5", "61", "61", "8", "23", "3", "0", "0"},
          {"txtNotes", "6", "99", "99", "16", "0", "0", "1", "0"},
          {"bFlag", "7", "104", "104", "1", "1", "0", "0", "0"},
          {"sName", "8", "231", "256", "256", "0", "0", "1", "0"}}},
        {"SELECT t.name, ty.name FROM sys.columns c JOIN sys.tables t ON t.object_id = c.object_id "
         "JOIN sys.types ty ON ty.user_type_id = c.user_type_id WHERE c.name = 'strCode' ORDER BY t.name",
         {{"Client", "varchar"}, {"Line", "varchar"}}},
        {"SELECT name, system_type_id, max_length, precision, collation_name FROM sys.types "
         "WHERE name IN ('int', 'nvarchar', 'sysname', 'datetime') ORDER BY name",
         {{"datetime", "61", "8", "23", std::nullopt},
          {"int", "56", "4", "10", std::nullopt},
          {"nvarchar", "231", "8000", "0", "SQL_Latin1_General_CP1_CI_AS"},
          {"sysname", "231", "256", "0", "SQL_Latin1_General_CP1_CI_AS"}}},
        {"SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE, IS_NULLABLE, "
         "COLUMN_DEFAULT FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'Client' ORDER BY ORDINAL_POSITION",
         {{"nId", "int", std::nullopt, "10", "0", "NO", std::nullopt},
          {"strName", "nvarchar", "50", std::nullopt, std::nullopt, "NO", "('x')"},
          {"strCode", "varchar", "10", std::nullopt, std::nullopt, "YES", std::nullopt},
          {"mAmount", "decimal", std::nullopt, "10", "2", "YES", std::nullopt},
          {"dtWhen", "datetime", std::nullopt, std::nullopt, std::nullopt, "NO", "(getdate())"},
          {"txtNotes", "ntext", "1073741823", std::nullopt, std::nullopt, "YES", std::nullopt},
          {"bFlag", "bit", std::nullopt, std::nullopt, std::nullopt, "NO", "((0))"},
          {"sName", "nvarchar", "128", std::nullopt, std::nullopt, "YES", std::nullopt}}},
        {"SELECT name, uses_ansi_nulls FROM sys.tables ORDER BY name", {{"Client", "1"}, {"Line", "1"}}},
    });
}

TEST_F(TsqlCatalog, ConstraintsOfTheTables)
{
    Table({
        {"SELECT TABLE_NAME, CONSTRAINT_TYPE FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS ORDER BY TABLE_NAME, CONSTRAINT_TYPE",
         {{"Client", "PRIMARY KEY"}, {"Line", "FOREIGN KEY"}, {"Line", "PRIMARY KEY"}, {"Line", "UNIQUE"}}},
        {"SELECT OBJECT_NAME(parent_object_id), OBJECT_NAME(referenced_object_id), type_desc FROM sys.foreign_keys",
         {{"Line", "Client", "FOREIGN_KEY_CONSTRAINT"}}},
        {"SELECT c.name, d.definition FROM sys.default_constraints d JOIN sys.columns c ON c.object_id = "
         "d.parent_object_id AND c.column_id = d.parent_column_id WHERE d.parent_object_id = OBJECT_ID('Client') "
         "ORDER BY c.name",
         {{"bFlag", "((0))"}, {"dtWhen", "(getdate())"}, {"strName", "('x')"}}},
        {"SELECT COUNT(*) FROM sys.check_constraints", {{"0"}}},
        {"SELECT OBJECTPROPERTY(object_id, 'IsDefaultCnst'), OBJECTPROPERTY(object_id, 'IsConstraint') "
         "FROM sys.default_constraints WHERE parent_column_id = 7",
         {{"1", "1"}}},
    });
}

TEST_F(TsqlCatalog, PropertyFunctions)
{
    Table({
        {"SELECT COL_LENGTH('Client', 'strName'), COL_LENGTH('dbo.Client', 'txtNotes'), COL_LENGTH('Client', 'nope'), "
         "COL_LENGTH('Nope', 'x')",
         {{"100", "16", std::nullopt, std::nullopt}}},
        {"SELECT COLUMNPROPERTY(OBJECT_ID('Client'), 'nId', 'IsIdentity'), "
         "COLUMNPROPERTY(OBJECT_ID('Client'), 'strName', 'AllowsNull'), "
         "COLUMNPROPERTY(OBJECT_ID('Client'), 'strCode', 'Precision'), "
         "COLUMNPROPERTY(OBJECT_ID('Client'), 'mAmount', 'Scale'), "
         "COLUMNPROPERTY(OBJECT_ID('Client'), 'nope', 'AllowsNull')",
         {{"1", "0", "10", "2", std::nullopt}}},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('Client'), 'IsUserTable'), OBJECTPROPERTY(OBJECT_ID('Client'), 'IsProcedure'), "
         "OBJECTPROPERTY(OBJECT_ID('GetClients'), N'IsProcedure'), OBJECTPROPERTY(OBJECT_ID('Client'), 'TableHasIdentity'), "
         "OBJECTPROPERTY(OBJECT_ID('Line'), 'TableHasIdentity'), OBJECTPROPERTY(OBJECT_ID('Client'), 'NoSuchProperty'), "
         "OBJECTPROPERTY(NULL, 'IsTable')",
         {{"1", "0", "1", "1", "0", std::nullopt, std::nullopt}}},
        {"SELECT ROUTINE_NAME, ROUTINE_TYPE FROM INFORMATION_SCHEMA.ROUTINES", {{"GetClients", "PROCEDURE"}}},
    });
}

TEST_F(TsqlCatalog, CompatibilityViewsOfOlderScripts)
{
    Table({
        {"SELECT name FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[Client]') AND OBJECTPROPERTY(id, N'IsUserTable') = 1",
         {{"Client"}}},
        {"SELECT name FROM sysobjects WHERE id = OBJECT_ID('GetClients') AND OBJECTPROPERTY(id, 'IsProcedure') = 1",
         {{"GetClients"}}},
        {"SELECT name, length, isnullable FROM syscolumns WHERE id = OBJECT_ID('Client') AND name IN ('strCode', 'nId') "
         "ORDER BY colid",
         {{"nId", "4", "0"}, {"strCode", "10", "1"}}},
        {"SELECT name FROM sysindexes WHERE id = OBJECT_ID('Line') AND name = 'IX_Line_Client'", {{"IX_Line_Client"}}},
        {"SELECT sysadmin FROM master.dbo.syslogins WHERE loginname = N'TestAdmin'", {{"1"}}},
        {"SELECT name FROM master..syslogins WHERE name = 'sa'", {{"sa"}}},
        {"SELECT uid FROM sysusers WHERE name = 'dbo'", {{"1"}}},
    });
}

TEST_F(TsqlCatalog, PrincipalFunctions)
{
    Table({
        {"SELECT CASE WHEN SUSER_ID() = SUSER_ID('TestAdmin') THEN 1 ELSE 0 END, SUSER_SNAME(SUSER_SID()), "
         "SUSER_SNAME(SUSER_SID('sa')), SUSER_ID('nobody'), SUSER_SID('nobody')",
         {{"1", "TestAdmin", "sa", std::nullopt, std::nullopt}}},
        {"SELECT SUSER_ID('sa'), USER_ID('dbo'), USER_NAME(1), USER_ID(), USER_ID('nobody'), USER_NAME(999)",
         {{"1", "1", "dbo", "1", std::nullopt, std::nullopt}}},
        {"SELECT IS_ROLEMEMBER('db_owner'), IS_ROLEMEMBER('nope'), IS_ROLEMEMBER('db_datareader', 'nobody')",
         {{"1", std::nullopt, std::nullopt}}},
        {"SELECT DB_NAME(DB_ID()), CASE WHEN DB_ID('Quillex') = DB_ID() THEN 1 ELSE 0 END, DB_ID('NoSuchDatabase')",
         {{"Quillex", "1", std::nullopt}}},
    });
    Run("CREATE LOGIN Reader WITH PASSWORD = 'pw', CHECK_POLICY = OFF");
    Run("CREATE USER Reader FOR LOGIN Reader");
    Run("EXEC sp_addrolemember 'db_datareader', 'Reader'");
    Table({{"SELECT IS_ROLEMEMBER('db_datareader', 'Reader'), IS_ROLEMEMBER('db_datawriter', 'Reader'), "
            "CASE WHEN USER_ID('Reader') > 4 THEN 1 ELSE 0 END, USER_NAME(USER_ID('Reader'))",
            {{"1", "0", "1", "Reader"}}}});
}

TEST_F(TsqlCatalog, ThreePartNamesOfTheCurrentDatabaseOnly)
{
    Run("INSERT INTO [Quillex].[dbo].[Client] (strName) VALUES ('a')");
    Table({
        {"SELECT COUNT(*) FROM [Quillex].[dbo].[Client]", {{"1"}}},
        {"SELECT COUNT(*) FROM Quillex..Client", {{"1"}}},
        {"SELECT COUNT(*) FROM Quillex.sys.columns WHERE object_id = OBJECT_ID('Client')", {{"8"}}},
        {"SELECT Quillex.dbo.Client.strName FROM Quillex.dbo.Client", {{"a"}}},
    });
    EXPECT_EQ(Error("SELECT * FROM master.dbo.Client"),
              "The reference to 'master.dbo.Client' in another database is not supported by the local engine.");
    EXPECT_EQ(Error("SELECT * FROM master.sys.columns"),
              "The reference to 'master.sys.columns' in another database is not supported by the local engine.");
    EXPECT_EQ(Error("UPDATE master..Client SET strName = 'b'"),
              "The reference to 'master..Client' in another database is not supported by the local engine.");
    EXPECT_EQ(Error("SELECT * FROM NoSuchDatabase.dbo.Client"), "Invalid object name 'NoSuchDatabase.dbo.Client'.");
}
