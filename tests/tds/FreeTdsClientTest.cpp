// FreeTDS's own tsql client against a served folder: SQL Server's answers to a client we did
// not write.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/tds/ServedFolder.h"

namespace {

using tdstest::ServedFolder;

struct TsqlRun {
    // Both streams share one file, so server messages and rows are searched in one text.
    std::string output;  // standard output and error together
    int status = 0;
};

// Runs tsql with input on its standard input, with a private, empty FreeTDS configuration.
TsqlRun Tsql(const ServedFolder& served, const std::string& input, const std::string& password = tdstest::kPassword,
             const char* tdsVersion = "7.4") {
    // Numbers the files of each run, so a second run in the same scratch folder does not overwrite
    // the first one's input or output.
    static int serial = 0;
    const std::string stem = (served.Scratch() / ("tsql-" + std::to_string(++serial))).string();
    std::ofstream(stem + ".conf") << "[global]\n";
    // The added line break completes a final "go", which tsql needs on a line of its own to send
    // the batch; "exit" then ends the session.
    std::ofstream(stem + ".in") << input << "\nexit\n";
    // The shell parses this line, so the password and the scratch path must hold no single quote.
    // timeout ends a client that hangs after 60 seconds, and 2>&1 must follow the output
    // redirection for errors to reach the same file.
    const std::string command = "FREETDSCONF='" + stem + ".conf' TDSVER=" + tdsVersion +
                                " timeout 60 tsql -H 127.0.0.1 -p " + std::to_string(served.Port()) + " -U " +
                                tdstest::kLogin + " -P '" + password + "' -D " + tdstest::kDatabase + " < '" + stem +
                                ".in' > '" + stem + ".out' 2>&1";
    TsqlRun run;
    // This is the raw status from system(), not the exit code: on Linux a timeout's exit code 124
    // arrives as 124 * 256 = 31744.
    run.status = std::system(command.c_str());
    std::ifstream in(stem + ".out");
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    return run;
}

// The client is told only that the login failed, error 18456, while the server's log gives the
// reason. Both runs go to the same server, so its one log can be searched for the traces of each.
TEST(FreeTdsTsql, LogsInAndRefusesAWrongPasswordAsSqlServerDoes) {
    ServedFolder served;
    const TsqlRun right = Tsql(served, "SELECT SUSER_SNAME() AS who, DB_NAME() AS db\ngo");
    // tsql separates columns with tabs and prints the header line before the rows, so the names
    // and the values are matched as one text.
    EXPECT_NE(right.output.find("who\tdb\ntds_admin\tQuillex\n"), std::string::npos) << right.output;
    const TsqlRun wrong = Tsql(served, "SELECT 1\ngo", "not-the-password");
    EXPECT_NE(wrong.output.find("Msg 18456 (severity 14, state 1)"), std::string::npos) << wrong.output;
    EXPECT_NE(wrong.output.find("\"Login failed for user 'tds_admin'.\""), std::string::npos) << wrong.output;
    const std::string log = served.StopAndLog();
    EXPECT_NE(log.find("login failed for 'tds_admin': the password does not match"), std::string::npos) << log;
    // The wrong password comes from the second run and the right one from the first; neither may
    // appear, and nor may the statement text of the successful run.
    EXPECT_EQ(log.find("not-the-password"), std::string::npos) << "a password in the log";
    EXPECT_EQ(log.find(tdstest::kPassword), std::string::npos) << "a password in the log";
    EXPECT_EQ(log.find("SUSER_SNAME"), std::string::npos) << "a statement in the log without --log-statements";
}

// One row carries a value in each column and the other is NULL throughout, so each type is sent
// both ways. The expected text shows the types' own forms: money 1.25 comes back with four
// decimals as 1.2500, char(3) 'ab' is padded to three characters, and a time alone is dated Jan 1
// 1900. The escaped bytes are UTF-8 for a-umlaut and the euro sign.
TEST(FreeTdsTsql, RowsOfEveryTypeAsTheClientShowsThem) {
    ServedFolder served;
    const TsqlRun run =
        Tsql(served,
             "CREATE TABLE t (i int, b bigint, s smallint, y tinyint, f bit, d decimal(10,3), "
             "n numeric(5,1), m money, sm smallmoney, fl float, r real, dt datetime, sd smalldatetime, "
             "da date, tm time(3), d2 datetime2(3), c char(3), v varchar(10), nc nchar(2), "
             "nv nvarchar(10), vm varchar(max), nm nvarchar(max), bi binary(2), vb varbinary(4), "
             "g uniqueidentifier, tx text, nt ntext)\n"
             "INSERT INTO t VALUES (-1, 9000000000, 7, 255, 1, 12.345, -0.5, 1.25, 2.5, 1.5, 0.25, "
             "'2026-12-18 22:03:04.007', '2026-12-18 22:03', '2026-12-18', '22:03:04.5', "
             "'2026-12-18 22:03:04.123', 'ab', 'v', N'\xC3\xA4', N'\xE2\x82\xAC', REPLICATE('x', 9000), "
             "N'long', 0x0102, 0xABCD, '00112233-4455-6677-8899-AABBCCDDEEFF', 'tx', N'nt')\n"
             "INSERT INTO t (i) VALUES (NULL)\n"
             "SELECT i, b, s, y, f, d, n, m, sm, fl, r, dt, sd, da, tm, d2, c, v, nc, nv, LEN(vm) AS lv, "
             "nm, bi, vb, g, tx, nt FROM t ORDER BY i DESC\ngo");
    // tsql shows every date and time type in its one datetime style; REPLICATE of a varchar
    // that is not max stops at 8000, as on SQL Server
    EXPECT_NE(run.output.find("-1\t9000000000\t7\t255\t1\t12.345\t-0.5\t1.2500\t2.5000\t1.5\t0.25\t"
                              "Dec 18 2026 10:03PM\tDec 18 2026 10:03PM\tDec 18 2026 12:00AM\tJan  1 1900 10:03PM\t"
                              "Dec 18 2026 10:03PM\tab \tv\t\xC3\xA4 \t\xE2\x82\xAC\t8000\tlong\t0102\tabcd\t"
                              "00112233-4455-6677-8899-AABBCCDDEEFF\ttx\tnt\n"),
              std::string::npos)
        << run.output;
    // All 27 columns are NULL, including lv, since LEN of NULL is NULL.
    EXPECT_NE(run.output.find("NULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\t"
                              "NULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\n"),
              std::string::npos)
        << run.output;
    // Each INSERT affects a single row, so a count of two can only be the SELECT's.
    EXPECT_NE(run.output.find("(2 rows affected)"), std::string::npos) << run.output;
}

// The first "go" commits the table and its row as a batch of their own. In the second batch the
// repeated key 1 raises error 2627, and the SELECT after it must still run.
TEST(FreeTdsTsql, AnErrorMidBatchComesAfterThePrintAndTheBatchGoesOn) {
    ServedFolder served;
    const TsqlRun run = Tsql(served,
                             "CREATE TABLE k (id int PRIMARY KEY)\nINSERT INTO k VALUES (1)\ngo\n"
                             "PRINT 'before'\nINSERT INTO k VALUES (1)\nSELECT COUNT(*) AS n FROM k\ngo");
    const auto before = run.output.find("before");
    const auto error = run.output.find("Msg 2627 (severity 14, state 1)");
    // The header n followed by a count of 1: the first row stays and the duplicate was not added.
    const auto rows = run.output.find("n\n1\n");
    ASSERT_NE(before, std::string::npos) << run.output;
    ASSERT_NE(error, std::string::npos) << run.output;
    ASSERT_NE(rows, std::string::npos) << "a constraint error ends only its statement: " << run.output;
}

// Protocol 7.1 also predates varchar(max), which came with 7.2, yet the value must still arrive as
// x. The date reads 2026-12-18 here because it travels as text, where the 7.4 client shows its own
// datetime style.
TEST(FreeTdsTsql, OlderClientsGetTheirVersionsForms) {
    ServedFolder served;
    // 7.1 knows no date type: it gets the text SQL Server sends it
    const TsqlRun run = Tsql(served, "SELECT CAST('2026-12-18' AS date) AS d, CAST('x' AS varchar(max)) AS v\ngo",
                             tdstest::kPassword, "7.1");
    EXPECT_NE(run.output.find("d\tv\n2026-12-18\tx\n"), std::string::npos) << run.output;
    const std::string log = served.StopAndLog();
    // The log names the version of the connection, which proves that the client really spoke 7.1
    // and that the row above was not a 7.4 answer.
    EXPECT_NE(log.find("(TDS 7.1,"), std::string::npos) << log;
}

}  // namespace
