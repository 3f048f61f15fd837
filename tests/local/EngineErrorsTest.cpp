#include <gtest/gtest.h>

#include <string>

#include "tests/local/LocalTsqlSession.h"

namespace {

struct RaisedCase {
    const char* batch;
    long number;
    const char* sqlState;
};

class EngineErrors : public LocalTsql, public testing::WithParamInterface<RaisedCase> {};

// An error raised inside one of our SQL functions reaches the client as its entry made it,
// not as SQLite passed its text on.
TEST_P(EngineErrors, AnErrorInsideASqlFunctionKeepsItsNumberAndSqlState) {
    Run("CREATE TABLE Z (a int, t varchar(10)); INSERT INTO Z VALUES (0, 'x')");
    try {
        Run(GetParam().batch);
        FAIL() << "no error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.nativeError(), GetParam().number) << error.what();
        EXPECT_EQ(error.sqlState(), GetParam().sqlState) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Functions, EngineErrors,
                         testing::Values(RaisedCase{"SELECT 1 / a FROM Z", 8134, "22012"},
                                         RaisedCase{"SELECT CAST(t AS uniqueidentifier) FROM Z", 8169, "22018"},
                                         RaisedCase{"SELECT CAST(t AS datetime) FROM Z", 241, "22007"}));

}  // namespace
