#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/sqlstore/odbc/OdbcCall.h"

namespace {

using sqlstore::odbc::Diagnostic;
using sqlstore::odbc::ErrorFrom;
using sqlstore::odbc::StripDriverPrefixes;

TEST(OdbcMessage, DriverPrefixesGoAndTheServersTextStays) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"[FreeTDS][SQL Server]Login failed for user 'sa'.", "Login failed for user 'sa'."},
        {"[Microsoft][ODBC Driver 18 for SQL Server][SQL Server]Invalid object name 'X'.", "Invalid object name 'X'."},
        {"[unixODBC][Driver Manager]Data source name not found", "Data source name not found"},
        {"[FreeTDS][SQL Server][dbo].[T] is missing", "[dbo].[T] is missing"},
        {"[dbo].[T] is missing", "[dbo].[T] is missing"},
        {"[note] a bracket with a space after it", "[note] a bracket with a space after it"},
        {"[SQLite]", "[SQLite]"},
        {"[unterminated text", "[unterminated text"},
        {"Plain message.", "Plain message."},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(StripDriverPrefixes(c.text), c.expected) << c.text;
}

TEST(OdbcMessage, AnErrorJoinsItsErrorRecordsInOrderAndLeavesOutWarnings) {
    const std::vector<Diagnostic> diagnostics = {
        {"01000", 0, "Changed database context to 'Q'."},
        {"23000", 2627, "Violation of PRIMARY KEY constraint 'PK_T'."},
        {"01000", 3621, "The statement has been terminated."},
        {"42000", 50000, "Second error."},
    };
    const auto error = ErrorFrom(diagnostics, "running the batch");
    EXPECT_STREQ(error.what(), "Violation of PRIMARY KEY constraint 'PK_T'.\nSecond error.");
    EXPECT_EQ(error.sqlState(), "23000");
    EXPECT_EQ(error.nativeError(), 2627);
}

TEST(OdbcMessage, AFailureWithOnlyWarningsStillCarriesTheirText) {
    const auto error = ErrorFrom({{"01S00", 0, "Invalid connection string attribute"}}, "connecting");
    EXPECT_STREQ(error.what(), "Invalid connection string attribute");
    EXPECT_EQ(error.sqlState(), "01S00");
}

TEST(OdbcMessage, AFailureWithoutAnyRecordSaysWhatFailed) {
    const auto error = ErrorFrom({}, "connecting");
    EXPECT_NE(std::string(error.what()).find("while connecting"), std::string::npos) << error.what();
}

}  // namespace
