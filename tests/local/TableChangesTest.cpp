#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/local/LocalTsqlSession.h"

// Changing a table's constraints or columns rebuilds it in SQLite: these check that rows,
// identity values, indexes and the catalog survive, and that a failure changes nothing.
namespace {

std::vector<std::vector<std::optional<std::string>>> RowsOf(const BatchResult& result) {
    if (result.resultSets.empty()) return {};
    return result.resultSets.back().rows;
}

}  // namespace

TEST_F(LocalTsql, RebuildKeepsRowsIdentityIndexesAndConstraints) {
    Run("CREATE TABLE Items (id int IDENTITY(1,1) CONSTRAINT PK_Items PRIMARY KEY, name varchar(20) NOT NULL, "
        "qty int NULL CONSTRAINT CK_Items_qty CHECK (qty >= 0))");
    Run("CREATE INDEX IX_Items_name ON Items (name) INCLUDE (qty)");
    Run("INSERT INTO Items (name, qty) VALUES ('a', 1), ('b', 2), ('c', 3), ('d', 4)");
    Run("DELETE FROM Items WHERE id = 4");  // the next identity is still 5
    Run("ALTER TABLE Items ADD CONSTRAINT UQ_Items_name UNIQUE (name)");
    Run("ALTER TABLE Items ADD note varchar(10) NOT NULL CONSTRAINT DF_Items_note DEFAULT 'n'");
    Run("ALTER TABLE Items ALTER COLUMN name varchar(40) NOT NULL");
    Run("INSERT INTO Items (name, qty) VALUES ('e', 5)");
    EXPECT_EQ(Scalar("SELECT SCOPE_IDENTITY()"), "5");
    EXPECT_EQ(RowsOf(Run("SELECT id, name, qty, note FROM Items ORDER BY id")),
              (std::vector<std::vector<std::optional<std::string>>>{
                  {"1", "a", "1", "n"}, {"2", "b", "2", "n"}, {"3", "c", "3", "n"}, {"5", "e", "5", "n"}}));
    EXPECT_EQ(
        Scalar("SELECT COUNT(*) FROM sys.indexes WHERE object_id = OBJECT_ID('Items') AND name = 'IX_Items_name'"),
        "1");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sys.index_columns ic JOIN sys.indexes i ON i.object_id = ic.object_id AND "
                     "i.index_id = ic.index_id WHERE i.name = 'IX_Items_name' AND ic.is_included_column = 1"),
              "1");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sys.objects WHERE parent_object_id = OBJECT_ID('Items')"), "4");
    // each constraint still holds after the rebuilds
    EXPECT_EQ(Error("INSERT INTO Items (name, qty) VALUES ('f', -1)")
                  .rfind("The INSERT statement conflicted with the "
                         "CHECK constraint \"CK_Items_qty\"",
                         0),
              0u);
    EXPECT_EQ(
        Error("INSERT INTO Items (name) VALUES ('a')").rfind("Violation of UNIQUE KEY constraint 'UQ_Items_name'", 0),
        0u);
    EXPECT_EQ(
        Error("INSERT INTO Items (id, name) VALUES (1, 'z')").rfind("Cannot insert explicit value for identity", 0),
        0u);
}

TEST_F(LocalTsql, FailedChangeLeavesTheTableAsItWas) {
    Run("CREATE TABLE Kept (id int NOT NULL, v varchar(10) NULL)");
    Run("CREATE INDEX IX_Kept_id ON Kept (id)");
    Run("INSERT INTO Kept VALUES (1, '12'), (2, '34'), (3, 'x5')");
    struct Case {
        const char* batch;
        const char* error;
    };
    const Case cases[] = {
        {"ALTER TABLE Kept ALTER COLUMN v int",
         "Conversion failed when converting the varchar value 'x5' to data type int."},
        {"ALTER TABLE Kept ADD CONSTRAINT CK_Kept_v CHECK (v LIKE '[0-9]%')",
         "The ALTER TABLE statement conflicted with the CHECK constraint \"CK_Kept_v\"."},
        {"ALTER TABLE Kept ADD CONSTRAINT PK_Kept PRIMARY KEY (v)",
         "Cannot define PRIMARY KEY constraint on nullable column in table 'Kept'."},
        {"BEGIN TRANSACTION ALTER TABLE Kept ADD w int NOT NULL", "ALTER TABLE only allows columns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.batch);
        EXPECT_EQ(Error(c.batch).substr(0, std::string(c.error).size() - 1),
                  std::string(c.error).substr(0, std::string(c.error).size() - 1));
        Run("IF @@TRANCOUNT > 0 ROLLBACK");
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Kept"), "3");
        EXPECT_EQ(
            Scalar("SELECT DATA_TYPE + ':' + IS_NULLABLE FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'Kept' "
                   "AND COLUMN_NAME = 'v'"),
            "varchar:YES");
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sys.indexes WHERE object_id = OBJECT_ID('Kept') AND name IS NOT NULL"),
                  "1");
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sys.objects WHERE parent_object_id = OBJECT_ID('Kept')"), "0");
    }
    // nothing half-made is left behind: the next change goes through
    Run("ALTER TABLE Kept ALTER COLUMN v varchar(20) NOT NULL");
    EXPECT_EQ(Scalar("SELECT MAX(v) FROM Kept"), "x5");
}

TEST_F(LocalTsql, ReferencedTableIsRebuiltOnlyOutsideATransaction) {
    Run("CREATE TABLE Parent (id int NOT NULL CONSTRAINT PK_Parent PRIMARY KEY)");
    Run("CREATE TABLE Child (id int NOT NULL, parent int NOT NULL CONSTRAINT FK_Child_Parent REFERENCES Parent (id))");
    Run("INSERT INTO Parent VALUES (1), (2) INSERT INTO Child VALUES (10, 1), (11, 2)");
    Run("ALTER TABLE Parent ADD label varchar(5) NOT NULL CONSTRAINT DF_Parent_label DEFAULT 'p'");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Child c JOIN Parent p ON p.id = c.parent WHERE p.label = 'p'"), "2");
    // the foreign key still refers to the rebuilt table, both ways
    EXPECT_EQ(Error("INSERT INTO Child VALUES (12, 3)")
                  .rfind("The INSERT statement conflicted with the FOREIGN KEY "
                         "constraint \"FK_Child_Parent\"",
                         0),
              0u);
    EXPECT_NE(Error("DELETE FROM Parent WHERE id = 1"), "<no error>");
    EXPECT_EQ(Error("BEGIN TRANSACTION ALTER TABLE Parent ADD other int NULL CONSTRAINT DF_Parent_other DEFAULT 0"),
              "Changing the constraints or columns of table 'Parent', which other tables reference, inside a "
              "transaction is not supported by the local engine.");
    Run("IF @@TRANCOUNT > 0 ROLLBACK");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'Parent'"), "2");
    // a nullable column without a default needs no rebuild, so a transaction may add it
    Run("BEGIN TRANSACTION ALTER TABLE Parent ADD plain int NULL COMMIT");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Parent WHERE plain IS NULL"), "2");
}

TEST_F(LocalTsql, TableOfAnOlderBuildKeepsItsUnnamedConstraints) {
    Run("SELECT 1");
    db.reset();  // the file is free to be written directly
    const auto file = server.Folder() / "databases" / "quillex.db";
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.string().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TABLE \"Legacy\" (\"id\" INT NOT NULL PRIMARY KEY, \"n\" INT UNIQUE, "
                           "\"d\" INT DEFAULT (4)); INSERT INTO \"Legacy\" VALUES (1, 1, 1), (2, 2, 2)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    db = server.Connect();
    Run("ALTER TABLE Legacy ADD extra int NULL CONSTRAINT DF_Legacy_extra DEFAULT 9");
    Run("INSERT INTO Legacy (id, n) VALUES (3, 3)");
    EXPECT_EQ(RowsOf(Run("SELECT id, d, extra FROM Legacy ORDER BY id")),
              (std::vector<std::vector<std::optional<std::string>>>{
                  {"1", "1", std::nullopt}, {"2", "2", std::nullopt}, {"3", "4", "9"}}));
    EXPECT_EQ(
        Error("INSERT INTO Legacy (id, n) VALUES (1, 5)").rfind("Violation of PRIMARY KEY constraint 'PK__Legacy__", 0),
        0u);
    EXPECT_EQ(
        Error("INSERT INTO Legacy (id, n) VALUES (5, 1)").rfind("Violation of UNIQUE KEY constraint 'UQ__Legacy__", 0),
        0u);
    EXPECT_EQ(RowsOf(Run("SELECT type FROM sys.objects WHERE name LIKE '%Legacy%' ORDER BY type")),
              (std::vector<std::vector<std::optional<std::string>>>{{"D "}, {"D "}, {"PK"}, {"UQ"}}));
}

TEST_F(LocalTsql, RenamesFollowTheirObjects) {
    Run("CREATE TABLE Src (id int NOT NULL CONSTRAINT PK_Src PRIMARY KEY, v int CONSTRAINT CK_Src_v CHECK (v > 0))");
    Run("CREATE TABLE Ref (src int CONSTRAINT FK_Ref_Src REFERENCES Src (id))");
    Run("CREATE INDEX IX_Src_v ON Src (v)");
    Run("INSERT INTO Src VALUES (1, 1) INSERT INTO Ref VALUES (1)");
    Run("EXEC sp_rename 'Src', 'Dst'");
    Run("EXEC sp_rename @objname = 'Dst.v', @newname = 'w', @objtype = 'COLUMN'");
    Run("EXEC sp_rename 'CK_Src_v', 'CK_Dst_w'");
    EXPECT_EQ(Error("INSERT INTO Dst VALUES (2, 0)")
                  .rfind("The INSERT statement conflicted with the CHECK constraint "
                         "\"CK_Dst_w\"",
                         0),
              0u);
    EXPECT_EQ(Error("INSERT INTO Ref VALUES (7)")
                  .rfind("The INSERT statement conflicted with the FOREIGN KEY constraint "
                         "\"FK_Ref_Src\". The conflict occurred in database \"Quillex\", "
                         "table \"dbo.Dst\"",
                         0),
              0u);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sys.objects WHERE parent_object_id = OBJECT_ID('Dst')"), "2");
    EXPECT_EQ(Scalar("SELECT name FROM sys.indexes WHERE object_id = OBJECT_ID('Dst') AND index_id > 1"), "IX_Src_v");
    EXPECT_EQ(Scalar("SELECT w FROM Dst WHERE id = 1"), "1");
    EXPECT_EQ(Error("EXEC sp_rename 'Dst', 'Ref'"),
              "Error: The new name 'Ref' is already in use as a OBJECT name and would cause a duplicate that is not "
              "permitted.");
}
