// A security procedure written like the product's: logins and users made when missing, role
// memberships, EXECUTE granted on every procedure and scalar function through a cursor;
// created and run through DB::Database as security creation does, then read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interfaces/sqlstore/sqlstore.h"
#include "libs/sqlstore/DatabaseAccess.h"
#include "tests/local/LocalServerFixture.h"

namespace {

constexpr const char* kSecurity =
    "CREATE PROCEDURE [dbo].[Security] WITH ENCRYPTION AS\r\n"
    "BEGIN\r\n"
    "SET NOCOUNT ON\r\n"
    "IF EXISTS (SELECT * FROM sys.objects WHERE name = N'SecurityCustom' AND type = N'P')\r\n"
    "BEGIN\r\n"
    "  PRINT 'SecurityCustom found, executing...'\r\n"
    "  EXEC [dbo].[SecurityCustom]\r\n"
    "  RETURN\r\n"
    "END\r\n"
    "PRINT 'SecurityCustom not found, using default...'\r\n"
    "PRINT DB_NAME()\r\n"
    "IF NOT EXISTS (SELECT * FROM sys.server_principals WHERE name = N'ZentoUser')\r\n"
    "  CREATE LOGIN [ZentoUser] WITH PASSWORD = N'Zento''pw', DEFAULT_DATABASE = [Quillex], "
    "DEFAULT_LANGUAGE = [British], CHECK_POLICY = OFF\r\n"
    "IF NOT EXISTS (SELECT * FROM sys.database_principals WHERE name = N'ZentoUser')\r\n"
    "  CREATE USER [ZentoUser] FOR LOGIN [ZentoUser]\r\n"
    "DECLARE @name sysname, @sql nvarchar(4000)\r\n"
    "DECLARE objects CURSOR FOR SELECT name FROM sys.objects WHERE type IN (N'P', N'FN') ORDER BY name\r\n"
    "OPEN objects\r\n"
    "FETCH NEXT FROM objects INTO @name\r\n"
    "WHILE @@FETCH_STATUS = 0\r\n"
    "BEGIN\r\n"
    "  SET @sql = N'GRANT EXECUTE ON [dbo].[' + @name + N'] TO [ZentoUser]'\r\n"
    "  EXEC (@sql)\r\n"
    "  FETCH NEXT FROM objects INTO @name\r\n"
    "END\r\n"
    "CLOSE objects\r\n"
    "DEALLOCATE objects\r\n"
    "EXEC sp_addrolemember N'db_datareader', N'ZentoUser'\r\n"
    "EXEC sp_addrolemember N'db_datawriter', N'ZentoUser'\r\n"
    "IF NOT EXISTS (SELECT * FROM sys.server_principals WHERE name = N'QuillexDM')\r\n"
    "  CREATE LOGIN [QuillexDM] WITH PASSWORD = N'dm-pw', DEFAULT_DATABASE = [Quillex], CHECK_POLICY = OFF\r\n"
    "IF NOT EXISTS (SELECT * FROM sys.database_principals WHERE name = N'QuillexDM')\r\n"
    "BEGIN\r\n"
    "  CREATE USER [QuillexDM] FOR LOGIN [QuillexDM]\r\n"
    "  IF @@ERROR <> 0 RAISERROR('Unable to grant access to the ''Quillex'' database to the user ''QuillexDM''.', 18, "
    "127)\r\n"
    "END\r\n"
    "EXEC sp_addrolemember N'db_datareader', N'QuillexDM'\r\n"
    "GRANT EXECUTE ON [dbo].[ListDataMiningDatasources] TO [QuillexDM]\r\n"
    "IF EXISTS (SELECT * FROM sys.server_principals WHERE name = N'QRMUser')\r\n"
    "  PRINT 'QRMUser found'\r\n"
    "END\r\n";

class SecurityProcedure : public ::testing::Test {
protected:
    LocalServerFixture server;
    std::unique_ptr<DB::Database> db = sqlstore::DatabaseAccess::Open(server.ConnectionText());

    std::string Field(const std::string& query) {
        DB::Recordset rs(*db, CString(query.c_str()));
        if (rs.IsEOF()) return "<no row>";
        return static_cast<const char*>(rs.GetFieldAsString(0));
    }
};

}  // namespace

TEST_F(SecurityProcedure, CreatesLoginsUsersMembershipsAndGrantsAndReadsBack) {
    db->Execute("USE Quillex\r\n");
    db->Execute("CREATE PROCEDURE ListDataMiningDatasources AS SELECT 'listed'");
    db->Execute("CREATE FUNCTION dbo.Twice (@n int) RETURNS int AS BEGIN RETURN @n * 2 END");
    db->Execute("CREATE FUNCTION dbo.Lines (@s varchar(10)) RETURNS TABLE AS RETURN (SELECT @s AS line)");
    db->Execute(kSecurity);
    db->Execute("Exec Security");

    EXPECT_EQ(Field("SELECT default_language_name FROM sys.server_principals WHERE name = 'ZentoUser'"), "British");
    EXPECT_EQ(Field("SELECT type FROM sys.database_principals WHERE name = 'ZentoUser'"), "S");
    EXPECT_EQ(Field("SELECT COUNT(*) FROM sys.database_principals WHERE name IN ('ZentoUser', 'QuillexDM')"), "2");
    EXPECT_EQ(Field("SELECT CASE WHEN definition IS NULL THEN 'hidden' ELSE definition END FROM sys.sql_modules "
                    "WHERE object_id = OBJECT_ID('dbo.Security')"),
              "hidden");

    // what the grants and memberships let the new login do
    auto zento = server.Connect("ZentoUser", "Zento'pw");
    EXPECT_EQ(zento->execute("SELECT IS_MEMBER('db_datareader'), IS_MEMBER('db_datawriter'), IS_MEMBER('db_owner')")
                  .resultSets.at(0)
                  .rows.at(0),
              (std::vector<sqlstore::engine::Value>{"1", "1", "0"}));
    EXPECT_EQ(zento->execute("EXEC ListDataMiningDatasources").resultSets.at(0).rows.at(0).at(0), "listed");
    auto dm = server.Connect("QuillexDM", "dm-pw");
    EXPECT_EQ(dm->execute("{CALL ListDataMiningDatasources}").resultSets.at(0).rows.at(0).at(0), "listed");
    // a procedure made after the grants is not the login's to run
    db->Execute("CREATE PROCEDURE Later AS SELECT 1");
    try {
        zento->execute("EXEC Later");
        ADD_FAILURE() << "EXECUTE was not checked";
    } catch (const sqlstore::engine::EngineError& error) {
        EXPECT_STREQ(error.what(),
                     "The EXECUTE permission was denied on the object 'Later', database 'Quillex', schema 'dbo'.");
    }

    // a second run finds everything made and says so in its messages
    auto admin = server.Connect();
    EXPECT_EQ(admin->execute("EXEC Security").messages,
              (std::vector<std::string>{"SecurityCustom not found, using default...", "Quillex"}));
    EXPECT_EQ(Field("SELECT COUNT(*) FROM sys.server_principals WHERE name = 'ZentoUser'"), "1");
}

TEST_F(SecurityProcedure, ACustomProcedureReplacesTheDefaultSteps) {
    db->Execute("CREATE PROCEDURE ListDataMiningDatasources AS SELECT 'listed'");
    db->Execute(kSecurity);
    db->Execute("CREATE PROCEDURE SecurityCustom AS PRINT 'custom at level ' + CAST(@@NESTLEVEL AS varchar(3))");
    auto admin = server.Connect();
    EXPECT_EQ(admin->execute("EXEC Security").messages,
              (std::vector<std::string>{"SecurityCustom found, executing...", "custom at level 2"}));
    EXPECT_EQ(Field("SELECT COUNT(*) FROM sys.server_principals WHERE name = 'ZentoUser'"), "0");
}
