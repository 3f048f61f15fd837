// The inline macros: the text of zento_database, and the work of create_unique and replace
// on tables of the local engine, each macro all of it or none.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "libs/sqlstore/DatabaseAccess.h"
#include "libs/sqlstore/engine/Engine.h"
#include "platform/afx/MessageBox.h"
#include "platform/com/ComError.h"
#include "tests/run/RunTestSupport.h"

namespace {

// The columns of table T and its rows.
std::string TableT() {
    return QueryRows("Quillex",
                     "SELECT COLUMN_NAME, DATA_TYPE FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'T' "
                     "ORDER BY ORDINAL_POSITION") +
           QueryRows("Quillex", "SELECT * FROM T");
}

// Three names, and a source whose largest value leaves room for two more numbers in an int.
constexpr const char* kNumbersRunOutAtTheThirdRow =
    "CREATE TABLE T (name varchar(10)) INSERT INTO T VALUES ('a') INSERT INTO T VALUES ('b') "
    "INSERT INTO T VALUES ('c') CREATE TABLE S (nValue int) INSERT INTO S VALUES (2147483645)";

// The process kills itself as the batch that would commit begins.
class KilledAtCommit : public sqlstore::engine::Connection {
public:
    explicit KilledAtCommit(std::unique_ptr<sqlstore::engine::Connection> inner) : m_inner(std::move(inner)) {}
    sqlstore::engine::BatchResult execute(std::string_view batch,
                                          std::span<const sqlstore::engine::Value> params) override {
        if (batch == "COMMIT TRANSACTION") ::raise(SIGKILL);
        return m_inner->execute(batch, params);
    }
    std::string databaseName() const override { return m_inner->databaseName(); }
    std::string serverName() const override { return m_inner->serverName(); }

private:
    std::unique_ptr<sqlstore::engine::Connection> m_inner;
};

class Macros : public RunTest {
protected:
    // Expands in run mode on the recording engine: no macro here touches the database.
    std::string ExpandText(const char* statement) {
        auto server = std::make_shared<RecordingServer>();
        CStringArray list;
        TestUpgraderDlg dialog(list, RunEnvironment::Details(), server);
        auto database = sqlstore::DatabaseAccess::Open(std::make_unique<RecordingConnection>(server));
        CString text(statement), script;
        dialog.ExpandMacros(text, *database, false, script);
        EXPECT_TRUE(server->Batches().empty());
        EXPECT_TRUE(script.IsEmpty());
        return text.str();
    }
    // Expands on the test database in the given mode.
    std::string ExpandOnDatabase(const char* statement, bool generateOnly, CString& script) {
        CStringArray list;
        CDatabaseUpgraderDlg dialog(&list, RunEnvironment::Details());
        DB::Database database(RunEnvironment::Details(), true);
        CString text(statement);
        dialog.ExpandMacros(text, database, generateOnly, script);
        return text.str();
    }
};

TEST_F(Macros, ZentoDatabaseIsReplacedByTheConnectedDatabasesName) {
    struct Case {
        const char* statement;
        const char* expanded;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"USE [{{zento_database}}]", "USE [Quillex]", {}},
        {"{{zento_database}}.dbo.A, {{ ZENTO_DATABASE\t}}.dbo.B", "Quillex.dbo.A, Quillex.dbo.B", {}},
        {"X{{Zento_Database junk here}}Y", "XQuillexY", {}},
        {"X{{zento_database}Yz", "XQuillexz", {}},           // one brace: the character after it goes too
        {"X{{zento_database and the rest", "XQuillex", {}},  // no brace: the rest goes
        {"a {{}} {{zento_database}}", "a {{}} {{zento_database}}", {"Unknown keyword ''"}},
        {"{{bogus x}} {{zento_database}}", "{{bogus x}} {{zento_database}}", {"Unknown keyword 'bogus'"}},
        {"{{zento_database}} {{Bogus}} {{zento_database}}",
         "Quillex {{Bogus}} {{zento_database}}",
         {"Unknown keyword 'Bogus'"}},
        {"no macro { here }", "no macro { here }", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(ExpandText(c.statement), c.expanded);
        EXPECT_EQ(BoxTexts(), c.boxes);
    }
}

TEST_F(Macros, ReplaceTextsAreNormalisedInOrder) {
    struct Case {
        const char* written;
        const char* normalised;
    };
    const Case cases[] = {
        {"  plain  ", "plain"},        {"' x '", " x "},  {"\"a,b}\"", "a,b}"}, {"it''s", "its"},
        {"a\\r\\nb\\tc", "a\r\nb\tc"}, {"\\\\n", "\\\n"}, {"' '", " "},         {"''", ""},
    };
    for (const Case& c : cases) {
        CString text(c.written);
        CDatabaseUpgraderDlg::NormaliseReplaceText(text);
        EXPECT_EQ(text.str(), c.normalised) << c.written;
    }
    int position = 1;
    CDatabaseUpgraderDlg::SkipWhiteSpace(CString("x \t\r\n\v\fy"), position);
    EXPECT_EQ(position, 7);
    position = 2;
    CDatabaseUpgraderDlg::SkipWhiteSpace(CString("ab  "), position);
    EXPECT_EQ(position, 4);
}

TEST_F(Macros, CreateUniqueNumbersTheRowsFromOneMoreThanTheLargestSourceValue) {
    struct Case {
        const char* name;
        const char* sourceRows;  // inserted into S
        const char* numbers;
    };
    const Case cases[] = {
        {"an empty source table", nullptr, "1\n2\n3\n"},
        {"a source of NULLs only", "INSERT INTO S VALUES (NULL)", "1\n2\n3\n"},
        {"a largest value of 41", "INSERT INTO S VALUES (7) INSERT INTO S VALUES (41) INSERT INTO S VALUES (NULL)",
         "42\n43\n44\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunEnvironment::ResetDatabases();
        RunSql("Quillex",
               "CREATE TABLE T (name varchar(10)) INSERT INTO T VALUES ('a') INSERT INTO T VALUES ('b') "
               "INSERT INTO T VALUES ('c') CREATE TABLE S (nValue int)");
        if (c.sourceRows) RunSql("Quillex", c.sourceRows);
        CString script;
        EXPECT_EQ(ExpandOnDatabase("UPDATE T SET name = name{{CREATE_UNIQUE T, nId, S, nValue }}x WHERE 1 = 1", false,
                                   script),
                  "UPDATE T SET name = namex WHERE 1 = 1");
        EXPECT_TRUE(script.IsEmpty());
        EXPECT_EQ(QueryRows("Quillex", "SELECT nId FROM T ORDER BY nId"), c.numbers);
    }
}

TEST_F(Macros, CreateUniqueKeepsWhiteSpaceBeforeItsCommasAndTrimsOnlyTheLastArgument) {
    RunEnvironment::ResetDatabases();
    RunSql("Quillex", "CREATE TABLE S (nValue int)");
    CString script;
    EXPECT_EQ(ExpandOnDatabase("{{create_unique  T ,C\t, S ,nValue  }}", true, script), "");
    // The ALTER batch comes first, with the arguments as written; the numbering follows.
    EXPECT_EQ(script.str().rfind("alter table T  add C\t int\r\nGO\r\n", 0), 0u) << script.str();
    EXPECT_NE(script.str().find("MAX(nValue) + 1 FROM S \r\n"), std::string::npos) << script.str();
    EXPECT_EQ(QueryRows("Quillex", "SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = 'T'"), "0\n");
}

TEST_F(Macros, ReplaceRewritesEveryRowCaseSensitivelyAndKeepsNulls) {
    struct Case {
        const char* macro;
        const char* rows;  // after the macro, ordered by n
    };
    const Case cases[] = {
        {"{{replace T, s, \"a,b}\", 'X'}}", "1|X c\n2|  case Case  \n3|NULL\n4|\n"},
        {"{{replace T,s,case,' CASE '}}", "1|a,b} c\n2|   CASE  Case  \n3|NULL\n4|\n"},
        {"{{ REPLACE T, s, '  case', '-\\t-'}}", "1|a,b} c\n2|-\t- Case  \n3|NULL\n4|\n"},
        {"{{replace T, s, '', 'never'}}", "1|a,b} c\n2|  case Case  \n3|NULL\n4|\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.macro);
        RunEnvironment::ResetDatabases();
        RunSql("Quillex",
               "CREATE TABLE T (n int, s varchar(40)) INSERT INTO T VALUES (1, 'a,b} c') "
               "INSERT INTO T VALUES (2, '  case Case  ') INSERT INTO T VALUES (3, NULL) "
               "INSERT INTO T VALUES (4, '')");
        CString script;
        std::string statement = std::string("PRINT 'before'") + c.macro + " PRINT 'after'";
        EXPECT_EQ(ExpandOnDatabase(statement.c_str(), false, script), "PRINT 'before' PRINT 'after'");
        EXPECT_EQ(QueryRows("Quillex", "SELECT n, s FROM T ORDER BY n"), c.rows);
    }
}

TEST_F(Macros, ReplaceInAColumnOfAnotherTypeWorksOnItsValuesAsTheyAreShown) {
    RunEnvironment::ResetDatabases();
    RunSql(
        "Quillex",
        "CREATE TABLE T (n int, d datetime, f float) INSERT INTO T VALUES (1, '2024-01-02 03:04:05.123', 1234567.891) "
        "INSERT INTO T VALUES (2, NULL, NULL)");
    CString script;
    EXPECT_EQ(ExpandOnDatabase("{{replace T, d, 2024, 2025}}{{replace T, f, .891, .5}}", false, script), "");
    // Seconds and digits stay: the server's own cast to text would drop them.
    EXPECT_EQ(QueryRows("Quillex", "SELECT n, d, f FROM T ORDER BY n"),
              "1|2025-01-02 03:04:05.123|1234567.5\n2|NULL|NULL\n");
}

TEST_F(Macros, InGenerateOnlyModeTheMacrosWriteNothingAndTheirQueriesStillFail) {
    RunEnvironment::ResetDatabases();
    RunSql("Quillex",
           "CREATE TABLE T (n int, s varchar(40)) INSERT INTO T VALUES (1, 'old') "
           "CREATE TABLE S (nValue int) INSERT INTO S VALUES (5)");
    CString script;
    EXPECT_EQ(ExpandOnDatabase("{{create_unique T, nId, S, nValue}}{{replace T, s, old, new}}X", true, script), "X");
    EXPECT_EQ(QueryRows("Quillex", "SELECT * FROM T"), "1|old\n");
    EXPECT_NE(script.str().find("UPDATE T SET nId = @nUniqueValue WHERE CURRENT OF"), std::string::npos);
    // A forward-only cursor stays updatable where the table has no unique index; the first
    // row that fails ends the numbering.
    EXPECT_EQ(script.str().rfind("alter table T add nId int\r\nGO\r\n"
                                 "DECLARE @nUniqueValue bigint, @nUniqueOld int\r\n"
                                 "SELECT @nUniqueValue = MAX(nValue) + 1 FROM S\r\n"
                                 "IF @nUniqueValue IS NULL SET @nUniqueValue = 1\r\n"
                                 "DECLARE curUnique CURSOR LOCAL FORWARD_ONLY DYNAMIC FOR SELECT nId FROM T "
                                 "FOR UPDATE OF nId\r\n"
                                 "OPEN curUnique\r\n"
                                 "FETCH NEXT FROM curUnique INTO @nUniqueOld\r\n"
                                 "WHILE @@FETCH_STATUS = 0\r\n"
                                 "BEGIN\r\n"
                                 "    UPDATE T SET nId = @nUniqueValue WHERE CURRENT OF curUnique\r\n"
                                 "    IF @@ERROR <> 0 BREAK\r\n"
                                 "    SET @nUniqueValue = @nUniqueValue + 1\r\n"
                                 "    FETCH NEXT FROM curUnique INTO @nUniqueOld\r\n"
                                 "END\r\n"
                                 "CLOSE curUnique\r\n"
                                 "DEALLOCATE curUnique\r\nGO\r\n",
                                 0),
              0u)
        << script.str();
    EXPECT_NE(script.str().find("UPDATE [T] SET [s] = REPLACE(CAST([s] AS nvarchar(max)) COLLATE Latin1_General_BIN2, "
                                "N'old', N'new') WHERE [s] IS NOT NULL\r\nGO\r\n"),
              std::string::npos)
        << script.str();

    for (const char* statement : {"{{replace Nowhere, s, a, b}}", "{{create_unique T, nId, Nowhere, nValue}}"}) {
        SCOPED_TRACE(statement);
        CString more;
        EXPECT_THROW(ExpandOnDatabase(statement, true, more), _com_error);
        EXPECT_TRUE(more.IsEmpty());
    }
}

TEST_F(Macros, AMacroThatFailsPartWayChangesNoRow) {
    struct Case {
        const char* name;
        const char* setUp;
        const char* macro;
        const char* error;  // how the server's message begins
    };
    const Case cases[] = {
        {"numbers beyond int at the third row", kNumbersRunOutAtTheThirdRow, "{{create_unique T, nId, S, nValue}}",
         "Arithmetic overflow"},
        {"a text too long for its column at the second row",
         "CREATE TABLE T (name varchar(5)) INSERT INTO T VALUES ('ab') INSERT INTO T VALUES ('abab') "
         "INSERT INTO T VALUES (NULL)",
         "{{replace T, name, ab, abc}}", "String or binary data would be truncated"},
        {"a number too large for its column at the second row, rewritten row by row",
         "CREATE TABLE T (name smallint) INSERT INTO T VALUES (3) INSERT INTO T VALUES (30000)",
         "{{replace T, name, 3, 9}}", "Arithmetic overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunEnvironment::ResetDatabases();
        RunSql("Quillex", c.setUp);
        const std::string before = TableT();
        CString script;
        try {
            ExpandOnDatabase(c.macro, false, script);
            ADD_FAILURE() << "the macro did not fail";
        } catch (const _com_error& e) {
            EXPECT_EQ(e.Description().str().rfind(c.error, 0), 0u) << e.Description().str();
        }
        EXPECT_EQ(TableT(), before);
    }
}

TEST_F(Macros, AFailedMacroInARunLeavesItsColumnOutAndTheRunMarkedUnfinished) {
    RunEnvironment::ResetDatabases();
    RunSql("Quillex", kNumbersRunOutAtTheThirdRow);
    const char* numbering = "{{create_unique T, nId, S, nValue}}CREATE TABLE Numbered (n int)";
    CStringArray list = MakeList({"CREATE TABLE Before (n int)", numbering, "CREATE TABLE After (n int)"});
    m_app.m_bAutorun = true;
    m_app.m_bUpgradeSucceeded = true;
    TestUpgraderDlg dialog(list, RunEnvironment::Details());
    dialog.DoModal();

    EXPECT_FALSE(m_app.m_bUpgradeSucceeded);
    CString error, sql;
    EXPECT_EQ(dialog.GetResult(error, sql), 1);
    EXPECT_EQ(sql.str(), numbering);
    EXPECT_EQ(error.str().rfind("Arithmetic overflow", 0), 0u) << error.str();
    EXPECT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(QueryRows("Quillex", "SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'T'"),
              "name\n");
    EXPECT_EQ(QueryRows("Quillex", "SELECT name FROM T"), "a\nb\nc\n");
    // Only the macro is one transaction: the statement before it keeps its effect.
    EXPECT_EQ(QueryRows("Quillex",
                        "SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES "
                        "WHERE TABLE_NAME IN ('Before', 'Numbered', 'After')"),
              "Before\n");
    // The entry that marks the run, written before the macro began, outlives its rollback.
    EXPECT_EQ(QueryRows("Quillex", "SELECT nUpgradeLogID, strErrorMessage FROM UpgradeLog"),
              std::to_string(dialog.GetUnfinishedEntryID()) + "|" + CDatabaseUpgraderDlg::kUnfinishedRunText + "\n");
}

TEST_F(Macros, AProcessKilledBeforeAMacroCommitsLeavesNoPartOfItsWork) {
    struct Case {
        const char* setUp;
        const char* macro;
    };
    const Case cases[] = {
        {"CREATE TABLE T (name varchar(10)) INSERT INTO T VALUES ('a') INSERT INTO T VALUES ('b') "
         "CREATE TABLE S (nValue int)",
         "{{create_unique T, nId, S, nValue}}"},
        {"CREATE TABLE T (name varchar(10)) INSERT INTO T VALUES ('a a') INSERT INTO T VALUES ('b a')",
         "{{replace T, name, a, z}}"},
        {"CREATE TABLE T (name int) INSERT INTO T VALUES (12) INSERT INTO T VALUES (21)", "{{replace T, name, 1, 3}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.macro);
        RunEnvironment::ResetDatabases();
        RunSql("Quillex", c.setUp);
        const std::string before = TableT();
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            sqlstore::engine::setConnectionWrapper([](std::unique_ptr<sqlstore::engine::Connection> inner) {
                return std::make_unique<KilledAtCommit>(std::move(inner));
            });
            try {
                CString script;
                ExpandOnDatabase(c.macro, false, script);
            } catch (...) {
                ::_exit(4);
            }
            ::_exit(3);  // it never came to a commit
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        EXPECT_EQ(TableT(), before);
    }
}

}  // namespace
