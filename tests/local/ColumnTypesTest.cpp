#include <gtest/gtest.h>

#include "tests/local/LocalTsqlSession.h"

namespace {

class ColumnTypes : public LocalTsql {
protected:
    void SetUp() override {
        Run("CREATE TABLE Typed (k int NOT NULL, i int NULL, bg bigint NULL, t tinyint NULL, b bit NULL, "
            "v varchar(5) NULL, nv nvarchar(3) NULL, c char(3) NULL, m varchar(max) NULL, tx text NULL, "
            "d datetime NULL, sd smalldatetime NULL, dt date NULL)");
    }
};

struct StoreCase {
    const char* column;
    const char* value;   // T-SQL expression inserted into the column
    const char* stored;  // what reads back, or
    const char* error;   // the statement's error
};

const StoreCase kStoreCases[] = {
    {"i", "'42'", "42", nullptr},
    {"i", "' 7 '", "7", nullptr},
    {"i", "'abc'", nullptr, "Conversion failed when converting the varchar value 'abc' to data type int."},
    {"bg", "'12x'", nullptr, "Conversion failed when converting the varchar value '12x' to data type bigint."},
    {"t", "300", nullptr, "Arithmetic overflow error converting expression to data type tinyint."},
    {"b", "'true'", "1", nullptr},
    {"b", "'False'", "0", nullptr},
    {"b", "5", "1", nullptr},
    {"b", "'yes'", nullptr, "Conversion failed when converting the varchar value 'yes' to data type bit."},
    {"v", "'abcde'", "abcde", nullptr},
    {"v", "'abcdef'", nullptr,
     "String or binary data would be truncated in table 'Quillex.dbo.Typed', column 'v'. Truncated value: 'abcde'."},
    {"v", "'abc   '", "abc  ", nullptr},
    {"v", "123456", nullptr,
     "String or binary data would be truncated in table 'Quillex.dbo.Typed', column 'v'. Truncated value: '12345'."},
    // lengths count characters, not bytes
    {"nv", "N'\xC3\xA4\xC3\xB6\xC3\xBC'", "\xC3\xA4\xC3\xB6\xC3\xBC", nullptr},
    {"nv", "N'\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F'", nullptr,
     "String or binary data would be truncated in table 'Quillex.dbo.Typed', column 'nv'. Truncated value: "
     "'\xC3\xA4\xC3\xB6\xC3\xBC'."},
    {"c", "'ab'", "ab ", nullptr},
    {"c", "'abcd'", nullptr,
     "String or binary data would be truncated in table 'Quillex.dbo.Typed', column 'c'. Truncated value: 'abc'."},
    {"m", "REPLICATE(CAST('x' AS varchar(max)), 9000) + 'y'", nullptr, nullptr},
    {"tx", "REPLICATE(CAST('x' AS varchar(max)), 9000) + 'y'", nullptr, nullptr},
    {"d", "'2024-03-05 10:11:12.345'", "2024-03-05 10:11:12.347", nullptr},
    {"d", "'20240305'", "2024-03-05 00:00:00.000", nullptr},
    {"d", "'03/05/2024 10:30 PM'", "2024-03-05 22:30:00.000", nullptr},
    {"d", "'2024-03-05T10:11:12'", "2024-03-05 10:11:12.000", nullptr},
    {"d", "'10:30'", "1900-01-01 10:30:00.000", nullptr},
    {"d", "1", "1900-01-02 00:00:00.000", nullptr},
    {"d", "'not a date'", nullptr, "Conversion failed when converting date and/or time from character string."},
    {"d", "'2024-03-05 25:00'", nullptr, "Conversion failed when converting date and/or time from character string."},
    {"d", "'2023-02-29'", nullptr,
     "The conversion of a varchar data type to a datetime data type resulted in an out-of-range value."},
    {"d", "'2024-02-29'", "2024-02-29 00:00:00.000", nullptr},
    {"d", "'1700-01-01'", nullptr,
     "The conversion of a varchar data type to a datetime data type resulted in an out-of-range value."},
    {"sd", "'2024-03-05 10:11:45'", "2024-03-05 10:12:00", nullptr},
    {"dt", "'2024-03-05 10:11:45'", "2024-03-05", nullptr},
};

}  // namespace

TEST_F(ColumnTypes, InsertAndUpdateConvertEachValueForItsColumnOrFail) {
    for (const StoreCase& c : kStoreCases) {
        for (const bool update : {false, true}) {
            const std::string column = c.column;
            const std::string statement = update ? "UPDATE Typed SET " + column + " = " + c.value
                                                 : "INSERT INTO Typed (k, " + column + ") VALUES (1, " + c.value + ")";
            SCOPED_TRACE(statement);
            Run("DELETE FROM Typed");
            if (update) Run("INSERT INTO Typed (k) VALUES (1)");
            if (c.error) {
                EXPECT_EQ(Error(statement), c.error);
                // nothing half-written: the row keeps its NULL, or no row was added
                EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Typed WHERE " + column + " IS NOT NULL"), "0");
                continue;
            }
            Run(statement);
            const std::string read =
                c.stored ? "SELECT " + column + " FROM Typed" : "SELECT DATALENGTH(" + column + ") FROM Typed";
            EXPECT_EQ(Scalar(read), c.stored ? c.stored : "9001");
        }
    }
}

TEST_F(ColumnTypes, NullIntoANotNullColumnNamesTheColumnAndTheStatement) {
    const std::string insert =
        "Cannot insert the value NULL into column 'k', table 'Quillex.dbo.Typed'; column does not allow nulls. "
        "INSERT fails.";
    EXPECT_EQ(Error("INSERT INTO Typed (k, i) VALUES (NULL, 1)"), insert);
    EXPECT_EQ(Error("INSERT INTO Typed (i) VALUES (1)"), insert);
    EXPECT_EQ(Error("INSERT INTO Typed DEFAULT VALUES"), insert);
    EXPECT_EQ(Error("INSERT INTO Typed (i) SELECT 1"), insert);
    Run("INSERT INTO Typed (k) VALUES (1)");
    EXPECT_EQ(Error("UPDATE Typed SET k = NULL"),
              "Cannot insert the value NULL into column 'k', table 'Quillex.dbo.Typed'; column does not allow nulls. "
              "UPDATE fails.");
    EXPECT_EQ(Scalar("SELECT k FROM Typed"), "1");
    // an empty INSERT ... SELECT writes nothing and so fails on nothing
    EXPECT_EQ(Error("INSERT INTO Typed (i) SELECT 1 WHERE 1 = 0"), "<no error>");
}

TEST_F(ColumnTypes, ParametersVariablesAndSelectedRowsConvertLikeLiterals) {
    const std::string notInt = "Conversion failed when converting the varchar value 'abc' to data type int.";
    EXPECT_EQ(Error("INSERT INTO Typed (k, i) VALUES (1, ?)", {std::string("abc")}), notInt);
    EXPECT_EQ(Error("DECLARE @v varchar(10) = 'abc' INSERT INTO Typed (k, i) VALUES (1, @v)"), notInt);
    EXPECT_EQ(Error("INSERT INTO Typed (k, i) SELECT 1, 'abc'"), notInt);
    EXPECT_EQ(Error("INSERT INTO Typed (k, i) VALUES (1, 1); UPDATE Typed SET i = ?", {std::string("abc")}), notInt);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Typed WHERE i IS NOT NULL AND i <> 1"), "0");

    Run("DELETE FROM Typed");
    Run("INSERT INTO Typed (k, i, d) VALUES (1, ?, ?)", {std::string("12"), std::string("20240102 08:00")});
    Run("INSERT INTO Typed (k, i, d) SELECT 2, '9', '2024-01-01T09:30:00'");
    EXPECT_EQ(Scalar("SELECT d FROM Typed WHERE k = 1"), "2024-01-02 08:00:00.000");
    EXPECT_EQ(Scalar("SELECT d FROM Typed WHERE k = 2"), "2024-01-01 09:30:00.000");
    // stored as numbers: 9 sorts before 12
    EXPECT_EQ(Scalar("SELECT TOP 1 k FROM Typed ORDER BY i"), "2");
}

TEST_F(ColumnTypes, DatetimeColumnsCompareAndSortAsDates) {
    Run("INSERT INTO Typed (k, d) VALUES (1, '20240102'), (2, '12/31/2023 11:00 PM'), (3, '2024-01-01T05:00:00'), "
        "(4, '1/1/2024 4:00')");
    const BatchResult result = Run("SELECT k FROM Typed ORDER BY d");
    std::vector<std::string> order;
    for (const auto& row : result.resultSets.at(0).rows) order.push_back(row.at(0).value_or("NULL"));
    EXPECT_EQ(order, (std::vector<std::string>{"2", "4", "3", "1"}));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Typed WHERE d >= CAST('2024-01-01' AS datetime)"), "3");
}

namespace {

struct DateFormatCase {
    const char* format;
    const char* expression;
    const char* value;  // the result, or
    const char* error;
};

const DateFormatCase kDateFormatCases[] = {
    {"mdy", "CAST('03/05/2024' AS datetime)", "2024-03-05 00:00:00.000", nullptr},
    {"dmy", "CAST('03/05/2024' AS datetime)", "2024-05-03 00:00:00.000", nullptr},
    {"dmy", "CAST('13.05.24' AS datetime)", "2024-05-13 00:00:00.000", nullptr},
    {"mdy", "CAST('13/05/2024' AS datetime)", nullptr,
     "The conversion of a varchar data type to a datetime data type resulted in an out-of-range value."},
    {"ymd", "CAST('2024/03/05' AS datetime)", "2024-03-05 00:00:00.000", nullptr},
    {"ymd", "CAST('24-03-05' AS datetime)", "2024-03-05 00:00:00.000", nullptr},
    // datetime reads a year-first date in the session's order of day and month; date does not
    {"dmy", "CAST('2024-03-05' AS datetime)", "2024-05-03 00:00:00.000", nullptr},
    {"dmy", "CAST('2024-03-05' AS date)", "2024-03-05", nullptr},
    // the ISO forms hold whatever the order
    {"dmy", "CAST('20240305' AS datetime)", "2024-03-05 00:00:00.000", nullptr},
    {"dmy", "CAST('2024-03-05T10:00:00' AS datetime)", "2024-03-05 10:00:00.000", nullptr},
    {"ydm", "CONVERT(datetime, '20240305 10:00')", "2024-03-05 10:00:00.000", nullptr},
    // CONVERT's style names the order itself
    {"mdy", "CONVERT(datetime, '03/05/2024', 103)", "2024-05-03 00:00:00.000", nullptr},
    {"dmy", "CONVERT(datetime, '03/05/2024', 101)", "2024-03-05 00:00:00.000", nullptr},
};

}  // namespace

TEST_F(ColumnTypes, DateFormatDecidesHowNumericDatesAreRead) {
    for (const DateFormatCase& c : kDateFormatCases) {
        const std::string batch = std::string("SET DATEFORMAT ") + c.format + "; SELECT " + c.expression;
        SCOPED_TRACE(batch);
        if (c.error)
            EXPECT_EQ(Error(batch), c.error);
        else
            EXPECT_EQ(Scalar(batch), c.value);
    }
}

TEST_F(ColumnTypes, DateFormatHoldsForStoredValuesAndVariablesUntilChanged) {
    Run("SET DATEFORMAT dmy");
    Run("INSERT INTO Typed (k, d) VALUES (1, '03/05/2024')");
    EXPECT_EQ(Scalar("SELECT d FROM Typed"), "2024-05-03 00:00:00.000");
    Run("UPDATE Typed SET d = ?", {std::string("04/05/2024")});
    EXPECT_EQ(Scalar("SELECT d FROM Typed"), "2024-05-04 00:00:00.000");
    EXPECT_EQ(Scalar("DECLARE @d datetime = '05/06/2024' SELECT @d"), "2024-06-05 00:00:00.000");
    Run("SET DATEFORMAT mdy");
    EXPECT_EQ(Scalar("DECLARE @d datetime = '05/06/2024' SELECT @d"), "2024-05-06 00:00:00.000");
}
