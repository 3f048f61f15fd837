/*
 * Sends T-SQL batches with embedded NUL bytes through the fixture's Run and Scalar, first as
 * string data that must survive whole, then as delimited names that must raise an EngineError.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/local/LocalTsqlSession.h"

using namespace std::string_literals;

// Bytes SQLite's SQL text cannot carry (a NUL ends it) reach the engine inside T-SQL's strings
// and names: the value stays whole, a name is refused in T-SQL's words.
TEST_F(LocalTsql, ANulInsideAStringStaysPartOfTheValue) {
    // The s suffix keeps the literal's full length; converted from a plain const char*, the batch
    // would end at its first NUL. The trailing NUL in 'x\0' counts too, hence a DATALENGTH of 2.
    const BatchResult result = Run("SELECT 'a\0b' AS v, LEN('a\0b') AS n, DATALENGTH('x\0') AS d"s);
    ASSERT_EQ(result.resultSets.size(), 1u);
    const auto& row = result.resultSets[0].rows.at(0);
    EXPECT_EQ(row.at(0), "a\0b"s);
    EXPECT_EQ(row.at(1), "3");
    EXPECT_EQ(row.at(2), "2");
    Run("CREATE TABLE T (s varchar(10)); INSERT INTO T VALUES ('p\0q')"s);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM T WHERE s = 'p\0q'"s), "1");
    // Had the stored value been cut at its NUL, it would equal 'p' and this count would be 1.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM T WHERE s = 'p'"s), "0");
}

TEST_F(LocalTsql, ANulInsideANameIsRefused) {
    const struct {
        std::string batch;
        // [a\0b] is reported as 'ab', its NUL dropped, while "x\0y" is reported only up to the
        // NUL, as 'x'.
        std::string message;
        long number;
    } cases[] = {
        {"SELECT [a\0b] FROM sys.objects"s, "Invalid column name 'ab'.", 207},
        {"CREATE TABLE [t\0] (a int)"s, "Invalid object name 't'.", 208},
        {"SELECT 1 AS \"x\0y\""s, "Incorrect syntax near 'x'.", 102},
        {"GRANT SELECT ON [L\0x] TO public"s,
         "Cannot find the object 'Lx', because it does not exist or you do not have permission.", 15151},
        {"CREATE USER u FOR LOGIN [l\0x]"s, "'lx' is not a valid login or you do not have permission.", 15007},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.batch);
        try {
            Run(c.batch);
            ADD_FAILURE() << "accepted";
        } catch (const EngineError& error) {
            EXPECT_EQ(error.what(), c.message);
            EXPECT_EQ(error.nativeError(), c.number);
        }
    }
}
