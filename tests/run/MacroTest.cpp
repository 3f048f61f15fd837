// The inline macros: the text of zento_database, and the work of create_unique and replace
// on tables of the local engine.
#include "libs/sqlstore/DatabaseAccess.h"
#include "libs/sqlstore/engine/Engine.h"
#include "platform/afx/MessageBox.h"
#include "platform/com/ComError.h"
#include "tests/run/RunTestSupport.h"

namespace {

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

TEST_F(Macros, InGenerateOnlyModeTheMacrosWriteNothingAndTheirQueriesStillFail) {
    RunEnvironment::ResetDatabases();
    RunSql("Quillex",
           "CREATE TABLE T (n int, s varchar(40)) INSERT INTO T VALUES (1, 'old') "
           "CREATE TABLE S (nValue int) INSERT INTO S VALUES (5)");
    CString script;
    EXPECT_EQ(ExpandOnDatabase("{{create_unique T, nId, S, nValue}}{{replace T, s, old, new}}X", true, script), "X");
    EXPECT_EQ(QueryRows("Quillex", "SELECT * FROM T"), "1|old\n");
    EXPECT_NE(script.str().find("UPDATE T SET nId = @nUniqueValue WHERE CURRENT OF"), std::string::npos);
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

}  // namespace
