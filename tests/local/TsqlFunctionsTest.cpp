#include <gtest/gtest.h>

#include "tests/local/LocalTsqlSession.h"

namespace {

struct ValueCase {
    const char* batch;
    std::optional<std::string> value;   // the last result's first value
};

struct ErrorCase {
    const char* batch;
    long number;
    const char* text;
};


}  // namespace

class TsqlFunctions : public LocalTsql {
protected:
    void Values(const char* what, std::initializer_list<ValueCase> cases)
    {
        for (const ValueCase& c : cases) {
            SCOPED_TRACE(std::string(what) + ": " + c.batch);
            EXPECT_EQ(Scalar(c.batch), c.value);
        }
    }
    void Errors(std::initializer_list<ErrorCase> cases)
    {
        for (const ErrorCase& c : cases) {
            SCOPED_TRACE(c.batch);
            try {
                Run(c.batch);
                ADD_FAILURE() << "no error";
            } catch (const EngineError& error) {
                EXPECT_EQ(error.nativeError(), c.number);
                EXPECT_STREQ(error.what(), c.text);
            }
        }
    }
};

TEST_F(TsqlFunctions, DateAddKeepsTheTypeAndClampsTheDay)
{
    Values("dateadd", {
        {"SELECT DATEADD(day, 1, '2020-02-28')", "2020-02-29 00:00:00.000"},
        {"SELECT DATEADD(dd, -1, '20200301')", "2020-02-29 00:00:00.000"},
        {"SELECT DATEADD(month, 1, '2020-01-31')", "2020-02-29 00:00:00.000"},
        {"SELECT DATEADD(yy, 1, '2020-02-29 10:30')", "2021-02-28 10:30:00.000"},
        {"SELECT DATEADD(quarter, -1, '2020-05-31')", "2020-02-29 00:00:00.000"},
        {"SELECT DATEADD(week, 2, '2020-12-25')", "2021-01-08 00:00:00.000"},
        {"SELECT DATEADD(hour, 25, '2020-01-01 00:00:00')", "2020-01-02 01:00:00.000"},
        {"SELECT DATEADD(mi, -90, '2020-01-01')", "2019-12-31 22:30:00.000"},
        {"SELECT DATEADD(ss, 59, '2020-01-01 23:59:59')", "2020-01-02 00:00:58.000"},
        {"SELECT DATEADD(ms, 2, '2020-01-01 00:00:00.000')", "2020-01-01 00:00:00.003"},
        {"SELECT DATEADD(day, 1.9, '2020-01-01')", "2020-01-02 00:00:00.000"},
        {"SELECT DATEADD(day, 1, CAST('2020-01-31' AS date))", "2020-02-01"},
        {"SELECT DATEADD(minute, 90, CAST('23:00' AS time))", "00:30:00.000"},
        {"DECLARE @d datetime = '2021-03-04 05:06:07.890' SELECT DATEADD(year, -1, @d)", "2020-03-04 05:06:07.890"},
        {"SELECT DATEADD(day, NULL, '2020-01-01')", std::nullopt},
        {"SELECT DATEADD(day, 1, NULL)", std::nullopt},
    });
}

TEST_F(TsqlFunctions, DateDiffCountsBoundariesCrossed)
{
    Values("datediff", {
        {"SELECT DATEDIFF(year, '2020-12-31', '2021-01-01')", "1"},
        {"SELECT DATEDIFF(yy, '2020-01-01', '2020-12-31')", "0"},
        {"SELECT DATEDIFF(quarter, '2020-03-31', '2020-04-01')", "1"},
        {"SELECT DATEDIFF(month, '2020-01-31', '2020-02-01')", "1"},
        {"SELECT DATEDIFF(month, '2020-03-15', '2020-01-20')", "-2"},
        {"SELECT DATEDIFF(day, '2020-01-01 23:59:59', '2020-01-02 00:00:00')", "1"},
        {"SELECT DATEDIFF(dd, '2019-01-01', '2020-01-01')", "365"},
        {"SELECT DATEDIFF(week, '2021-01-02', '2021-01-03')", "1"},   // Saturday to Sunday
        {"SELECT DATEDIFF(wk, '2021-01-03', '2021-01-09')", "0"},     // Sunday to Saturday
        {"SELECT DATEDIFF(hour, '2020-01-01 10:59', '2020-01-01 11:00')", "1"},
        {"SELECT DATEDIFF(minute, '2020-01-01 10:00:59', '2020-01-01 10:01:00')", "1"},
        {"SELECT DATEDIFF(second, '2020-01-01', '2020-01-02')", "86400"},
        {"SELECT DATEDIFF(ms, '2020-01-01 00:00:00.000', '2020-01-01 00:00:01.500')", "1500"},
        {"SELECT DATEDIFF(day, CAST('2020-01-01' AS date), '2020-03-01')", "60"},
        {"SELECT DATEDIFF(day, NULL, '2020-01-01')", std::nullopt},
    });
}

TEST_F(TsqlFunctions, DatePartAndDateName)
{
    Values("datepart", {
        {"SELECT DATEPART(year, '2021-07-04 13:14:15.160')", "2021"},
        {"SELECT DATEPART(qq, '2021-07-04')", "3"},
        {"SELECT DATEPART(dayofyear, '2020-12-31')", "366"},
        {"SELECT DATEPART(weekday, '2021-07-04')", "1"},     // a Sunday
        {"SELECT DATEPART(dw, '2021-07-10')", "7"},
        {"SELECT DATEPART(week, '2021-01-01')", "1"},
        {"SELECT DATEPART(wk, '2021-01-03')", "2"},
        {"SELECT DATEPART(iso_week, '2021-01-03')", "53"},
        {"SELECT DATEPART(isowk, '2021-01-04')", "1"},
        {"SELECT DATEPART(hh, '2021-07-04 13:14:15.160')", "13"},
        {"SELECT DATEPART(n, '2021-07-04 13:14:15.160')", "14"},
        {"SELECT DATEPART(ss, '2021-07-04 13:14:15.160')", "15"},
        {"SELECT DATEPART(ms, '2021-07-04 13:14:15.160')", "160"},
        {"SELECT DATEPART(hour, '2021-07-04')", "0"},
        {"SELECT DATEPART(month, CAST('2021-07-04' AS date))", "7"},
        {"SELECT YEAR('20210704') * 100 + MONTH('20210704')", "202107"},
        {"SELECT DAY(CAST('2021-07-04 10:00' AS datetime))", "4"},
        {"SELECT DATENAME(month, '2021-07-04')", "July"},
        {"SELECT DATENAME(dw, '2021-07-04')", "Sunday"},
        {"SELECT DATENAME(year, '2021-07-04')", "2021"},
    });
}

TEST_F(TsqlFunctions, DateFunctionErrors)
{
    Errors({
        {"SELECT DATEADD(fortnight, 1, '2020-01-01')", 155, "'fortnight' is not a recognized dateadd option."},
        {"SELECT DATEDIFF(eon, '2020-01-01', '2020-01-02')", 155, "'eon' is not a recognized datediff option."},
        {"SELECT DATEADD('day', 1, '2020-01-01')", 1023, "Invalid parameter 1 specified for dateadd."},
        {"SELECT DATEADD(year, 8000, '2020-01-01')", 517, "Adding a value to a 'datetime' column caused an overflow."},
        {"SELECT DATEADD(hour, 1, CAST('2020-01-01' AS date))", 9810,
         "The datepart hour is not supported by date function dateadd for data type date."},
        {"SELECT DATEPART(year, CAST('10:00' AS time))", 9810,
         "The datepart year is not supported by date function datepart for data type time."},
        {"SELECT DATEDIFF(ms, '2000-01-01', '2020-01-01')", 535,
         "The datediff function resulted in an overflow. The number of dateparts separating two date/time instances "
         "is too large. Try to use datediff with a less precise datepart."},
    });
}

TEST_F(TsqlFunctions, ConvertDateStyles)
{
    Run("CREATE TABLE D (d datetime, o date)");
    Run("INSERT INTO D VALUES ('2021-07-04 13:05:09.120', '2021-07-04')");
    Values("style", {
        {"SELECT CONVERT(varchar(30), d, 0) FROM D", "Jul  4 2021  1:05PM"},
        {"SELECT CONVERT(varchar(30), d, 100) FROM D", "Jul  4 2021  1:05PM"},
        {"SELECT CONVERT(varchar(30), d, 1) FROM D", "07/04/21"},
        {"SELECT CONVERT(varchar(30), d, 101) FROM D", "07/04/2021"},
        {"SELECT CONVERT(varchar(30), d, 3) FROM D", "04/07/21"},
        {"SELECT CONVERT(varchar(30), d, 103) FROM D", "04/07/2021"},
        {"SELECT CONVERT(varchar(30), d, 102) FROM D", "2021.07.04"},
        {"SELECT CONVERT(varchar(30), d, 104) FROM D", "04.07.2021"},
        {"SELECT CONVERT(varchar(30), d, 8) FROM D", "13:05:09"},
        {"SELECT CONVERT(varchar(30), d, 108) FROM D", "13:05:09"},
        {"SELECT CONVERT(varchar(30), d, 12) FROM D", "210704"},
        {"SELECT CONVERT(varchar(30), d, 112) FROM D", "20210704"},
        {"SELECT CONVERT(varchar(30), d, 120) FROM D", "2021-07-04 13:05:09"},
        {"SELECT CONVERT(varchar(30), d, 121) FROM D", "2021-07-04 13:05:09.120"},
        {"SELECT CONVERT(varchar(30), d, 126) FROM D", "2021-07-04T13:05:09.120"},
        {"SELECT CONVERT(varchar(10), d, 120) FROM D", "2021-07-04"},
        {"SELECT CONVERT(char(8), d, 112) FROM D", "20210704"},
        {"SELECT CONVERT(varchar(30), o, 103) FROM D", "04/07/2021"},
        {"SELECT CONVERT(varchar(30), o, 120) FROM D", "2021-07-04"},
        {"SELECT CONVERT(varchar(30), '2021-07-04', 112)", "2021-07-04"},   // text stays text
        {"SELECT CONVERT(datetime, '04/07/2021', 103)", "2021-07-04 00:00:00.000"},
        {"SELECT CONVERT(datetime, '20210704', 112)", "2021-07-04 00:00:00.000"},
    });
    Errors({{"SELECT CONVERT(varchar(30), d, 99) FROM D", 281,
             "99 is not a valid style number when converting from datetime to a character string."}});
}

TEST_F(TsqlFunctions, BinaryValuesAndTheirStyles)
{
    Values("binary", {
        {"SELECT 0x4142", "4142"},
        {"SELECT 0x123", "0123"},
        {"SELECT CONVERT(varchar(10), 0x4142)", "AB"},
        {"SELECT CONVERT(varchar(10), 0x4142, 0)", "AB"},
        {"SELECT CONVERT(varchar(10), 0x4142, 1)", "0x4142"},
        {"SELECT CONVERT(varchar(10), 0x4142, 2)", "4142"},
        {"SELECT CONVERT(varbinary(10), 'AB')", "4142"},
        {"SELECT CONVERT(varbinary(10), '0x4142', 1)", "4142"},
        {"SELECT CONVERT(varbinary(10), '4142', 2)", "4142"},
        {"SELECT CONVERT(binary(4), 0x41)", "41000000"},
        {"SELECT CAST(1 AS binary(2))", "0001"},
        {"SELECT CAST(258 AS varbinary(8))", "00000102"},
        {"SELECT CAST(0x00000102 AS int)", "258"},
        {"SELECT CAST(0xFFFFFFFF AS int)", "-1"},
        {"SELECT 0x41 + 0x42", "4142"},
        {"SELECT DATALENGTH(0x414243)", "3"},
    });
    Errors({{"SELECT CONVERT(varbinary(10), '4142', 1)", 8114, "Error converting data type varchar to varbinary."},
            {"SELECT CONVERT(varbinary(10), '414', 2)", 8114, "Error converting data type varchar to varbinary."}});
    Run("CREATE TABLE B (b varbinary(4), m varbinary(max))");
    Run("INSERT INTO B VALUES (0x01020304, CONVERT(varbinary(max), '0x0A0B', 1))");
    EXPECT_EQ(Scalar("SELECT CONVERT(varchar(20), b, 1) + '/' + CONVERT(varchar(20), m, 2) FROM B"), "0x01020304/0A0B");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM B WHERE b = 0x01020304"), "1");
}

TEST_F(TsqlFunctions, StringFunctions)
{
    Values("strings", {
        {"SELECT QUOTENAME('a]b')", "[a]]b]"},
        {"SELECT QUOTENAME('it''s', '''')", "'it''s'"},
        {"SELECT QUOTENAME('x\"y', '\"')", "\"x\"\"y\""},
        {"SELECT QUOTENAME('t', '(')", "(t)"},
        {"SELECT QUOTENAME('t', 'x')", std::nullopt},
        {"SELECT QUOTENAME(REPLICATE('a', 128))", "[" + std::string(128, 'a') + "]"},
        {"SELECT QUOTENAME(REPLICATE('a', 129))", std::nullopt},
        {"SELECT QUOTENAME(NULL)", std::nullopt},
        {"SELECT ASCII('A') + ASCII('a')", "162"},
        {"SELECT ASCII('')", std::nullopt},
        {"SELECT ASCII(N'é')", "233"},
        {"SELECT ASCII(N'€')", "128"},
        {"SELECT CHAR(65) + CHAR(97)", "Aa"},
        {"SELECT CHAR(233)", "é"},
        {"SELECT CHAR(128)", "€"},
        {"SELECT CHAR(256)", std::nullopt},
        {"SELECT NCHAR(8364)", "€"},
        {"SELECT UNICODE(N'€')", "8364"},
        {"SELECT LEN(CHAR(13) + CHAR(10))", "2"},
        {"SELECT STUFF('abcdef', 2, 3, 'XY')", "aXYef"},
        {"SELECT STUFF('abc', 1, 0, 'X')", "Xabc"},
        {"SELECT STUFF('abc', 2, 99, NULL)", "a"},
        {"SELECT STUFF('abc', 4, 1, 'X')", std::nullopt},
        {"SELECT STUFF('abc', 0, 1, 'X')", std::nullopt},
        {"SELECT STUFF('abc', 1, -1, 'X')", std::nullopt},
        {"SELECT STUFF(N'äbc', 2, 1, N'ö')", "äöc"},
        {"SELECT REPLICATE('ab', 3)", "ababab"},
        {"SELECT REPLICATE('ab', 0)", ""},
        {"SELECT REPLICATE('ab', -1)", std::nullopt},
        {"SELECT LEN(REPLICATE('x', 9000))", "8000"},
        {"SELECT LEN(REPLICATE(CAST('x' AS varchar(max)), 9000))", "9000"},
        {"SELECT CHARINDEX('b', 'abcabc', 3)", "5"},
        {"SELECT CHARINDEX('b', 'abcabc', 0)", "2"},
        {"SELECT CHARINDEX('b', 'abcabc', 99)", "0"},
        {"SELECT CHARINDEX('B', 'abc')", "2"},
        {"SELECT CHARINDEX('c', N'äbc')", "3"},
        {"SELECT CHARINDEX('b', 'abc', NULL)", std::nullopt},
    });
}

TEST_F(TsqlFunctions, CollateTellsCaseApart)
{
    Values("collate", {
        {"SELECT CASE WHEN 'abc' = 'ABC' THEN 1 ELSE 0 END", "1"},
        {"SELECT CASE WHEN 'abc' COLLATE Latin1_General_BIN2 = 'ABC' THEN 1 ELSE 0 END", "0"},
        {"SELECT CASE WHEN 'abc' = 'ABC' COLLATE Latin1_General_CS_AS THEN 1 ELSE 0 END", "0"},
        {"SELECT CASE WHEN 'abc' COLLATE Latin1_General_CS_AS = 'abc ' THEN 1 ELSE 0 END", "1"},
        {"SELECT CASE WHEN 'abc' COLLATE SQL_Latin1_General_CP1_CI_AS = 'ABC' THEN 1 ELSE 0 END", "1"},
        {"SELECT CASE WHEN 'Abc' COLLATE Latin1_General_CS_AS LIKE 'a%' THEN 1 ELSE 0 END", "0"},
        {"SELECT CASE WHEN 'Abc' LIKE 'a%' THEN 1 ELSE 0 END", "1"},
        {"SELECT REPLACE('Old old OLD', 'old', 'new')", "new new new"},
        {"SELECT REPLACE('Old old OLD' COLLATE Latin1_General_BIN2, 'old', 'new')", "Old new OLD"},
        {"SELECT CHARINDEX('B', 'abcB' COLLATE Latin1_General_CS_AS)", "4"},
    });
    Run("CREATE TABLE T (id int, c ntext)");
    Run("INSERT INTO T VALUES (1, N'Path C:\\Old\\old.txt'), (2, NULL)");
    Run("UPDATE [T] SET [c] = REPLACE(CAST([c] AS nvarchar(max)) COLLATE Latin1_General_BIN2, N'old', N'new') "
        "WHERE [c] IS NOT NULL");
    EXPECT_EQ(Scalar("SELECT c FROM T WHERE id = 1"), "Path C:\\Old\\new.txt");
    EXPECT_EQ(Scalar("SELECT c FROM T WHERE id = 2"), std::nullopt);
    const auto rows = Run("SELECT v FROM (SELECT 'b' AS v UNION ALL SELECT 'B' UNION ALL SELECT 'a') AS x "
                          "ORDER BY v COLLATE Latin1_General_BIN2")
                          .resultSets.at(0)
                          .rows;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "B");
    EXPECT_EQ(rows[1][0], "a");
    Errors({{"SELECT 'a' COLLATE Nonsense", 448, "Invalid collation 'Nonsense'."}});
}
