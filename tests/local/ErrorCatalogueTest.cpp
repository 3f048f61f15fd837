/*
 * Checks how a catalogue entry becomes an error and what survives when that error is changed or
 * converted. An entry and its arguments go into Raise, and the tests read the resulting
 * ServerError back through its accessors. The two parameterized suites are tables, one for filling
 * placeholders and one for the number and scope of the named error functions. The remaining tests
 * cover replacing the text and converting to and from the engine's general error types.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/sqlstore/local/tsql/errors/ErrorEntry.h"
#include "libs/sqlstore/local/tsql/errors/Errors.h"
#include "libs/sqlstore/local/tsql/errors/ServerError.h"

namespace {

namespace errors = sqlstore::local::tsql::errors;
using errors::Scope;
using errors::ServerError;

// The arguments and the expected text are string views so that a case can hold a zero byte. They
// point at string literals, which live as long as the program, so the cases can be copied freely.
struct FillCase {
    const char* text;
    std::vector<std::string_view> arguments;
    std::string_view expected;
};

class ErrorEntryFill : public testing::TestWithParam<FillCase> {};

TEST_P(ErrorEntryFill, PutsEachArgumentInItsPlaceOnce) {
    const FillCase& c = GetParam();
    // Only the text varies between cases; the other values of the entry play no part in this
    // check.
    const errors::ErrorEntry entry{208, 16, 1, "42000", Scope::Batch, c.text};
    // The braced argument list has to be written out for each length, so the vector's size picks
    // the form. A case with three or more arguments would have only its first two passed on.
    const ServerError error = c.arguments.size() == 0   ? errors::Raise(entry)
                              : c.arguments.size() == 1 ? errors::Raise(entry, {c.arguments[0]})
                                                        : errors::Raise(entry, {c.arguments[0], c.arguments[1]});
    // Compares text() and not what(), since a C string would end at the zero byte of the last
    // case.
    EXPECT_EQ(error.text(), c.expected);
}

// The last case gives its lengths by hand: 3 for a, zero byte, b, and 12 for the whole result with
// its quotes. Without them the views would stop at the zero byte and hold just "a" and "quoted
// 'a".
INSTANTIATE_TEST_SUITE_P(
    Templates, ErrorEntryFill,
    testing::Values(FillCase{"Invalid object name '%1'.", {"T"}, "Invalid object name 'T'."},
                    FillCase{"%2 then %1", {"a", "b"}, "b then a"},
                    // a name that looks like a placeholder is a name, not a template
                    FillCase{"near '%1' and '%2'", {"%2", "x"}, "near '%2' and 'x'"}, FillCase{"%1%1", {"ab"}, "abab"},
                    // a percent sign of the text itself stays, as does one with no argument
                    FillCase{"100% of %1", {"rows"}, "100% of rows"},
                    FillCase{"no argument for %2", {"a"}, "no argument for %2"},
                    FillCase{"Divide by zero error encountered.", {}, "Divide by zero error encountered."},
                    FillCase{"quoted '%1'", {std::string_view("a\0b", 3)}, std::string_view("quoted 'a\0b'", 12)}));

// Class 14 and state 3 differ from the 16 and 1 given to foreign errors below, so a default put in
// their place would show.
TEST(ErrorEntry, ErrorCarriesTheEntrysNumberClassStateAndScope) {
    const ServerError error = errors::Raise({2627, 14, 3, "23000", Scope::Statement, "dup %1"}, {"k"});
    EXPECT_EQ(error.nativeError(), 2627);
    EXPECT_EQ(error.severity(), 14);
    EXPECT_EQ(error.state(), 3);
    EXPECT_EQ(error.sqlState(), "23000");
    EXPECT_EQ(error.scope(), Scope::Statement);
    EXPECT_STREQ(error.what(), "dup k");
    EXPECT_EQ(error.line(), 0);
    EXPECT_TRUE(error.procedure().empty());
}

// Holds a finished error, built with the parameter table before the test bodies run. The name
// labels failures and also becomes part of the test's name.
struct ScopeCase {
    const char* name;
    ServerError error;
    long number;
    Scope scope;
};

// Which errors end only their statement decides whether a batch goes on after them.
class CatalogueScope : public testing::TestWithParam<ScopeCase> {};

TEST_P(CatalogueScope, EndsWhatTheServerEnds) {
    const ScopeCase& c = GetParam();
    EXPECT_EQ(c.error.nativeError(), c.number) << c.name;
    EXPECT_EQ(c.error.scope(), c.scope) << c.name;
}

// Similar errors can differ in scope: an arithmetic overflow ends its statement, while a failed
// conversion ends the batch.
INSTANTIATE_TEST_SUITE_P(
    Errors, CatalogueScope,
    testing::Values(
        ScopeCase{"duplicate key", errors::DuplicateKey("PRIMARY KEY", "PK", "dbo.T", ""), 2627, Scope::Statement},
        ScopeCase{"duplicate row", errors::DuplicateKeyRow("dbo.T", "IX", ""), 2601, Scope::Statement},
        ScopeCase{"null", errors::NullNotAllowed("a", "db.dbo.T", "INSERT"), 515, Scope::Statement},
        ScopeCase{"truncation", errors::StringTruncated("T", "a", ""), 2628, Scope::Statement},
        ScopeCase{"foreign key", errors::ReferenceConflictUnnamed("DELETE", "db", "T"), 547, Scope::Statement},
        ScopeCase{"permission", errors::PermissionDeniedOnObject("SELECT", "T", "db", "dbo"), 229, Scope::Statement},
        ScopeCase{"divide", errors::DivideByZero(), 8134, Scope::Statement},
        ScopeCase{"overflow", errors::ArithmeticOverflowFrom("expression", "int"), 8115, Scope::Statement},
        ScopeCase{"recursion", errors::MaximumRecursionExhausted("100"), 530, Scope::Statement},
        ScopeCase{"missing table", errors::InvalidObjectName("T"), 208, Scope::Batch},
        ScopeCase{"syntax", errors::IncorrectSyntaxNear("x"), 102, Scope::Batch},
        ScopeCase{"not supported", errors::NotSupported("X"), 40517, Scope::Batch},
        ScopeCase{"conversion", errors::ConversionFailed("varchar", "x", "int"), 245, Scope::Batch}),
    [](const testing::TestParamInfo<ScopeCase>& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "duplicate
        // key" becomes "duplicate_key". Other punctuation in a case name would not be replaced.
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

TEST(ServerError, OtherWordsKeepNumberClassStatePlaceAndWhatTheBatchProduced) {
    ServerError error = errors::Raise({2601, 14, 2, "23000", Scope::Statement, "first"});
    error.setPlace(7, "dbo.P");
    sqlstore::engine::BatchResult produced;
    produced.messages.push_back("printed");
    error.setPartial(produced);

    // The place and the partial result are set before this call, because the test is about
    // withText carrying them over.
    const ServerError joined = error.withText("first\nsecond");
    EXPECT_EQ(joined.text(), "first\nsecond");
    EXPECT_EQ(joined.nativeError(), 2601);
    EXPECT_EQ(joined.severity(), 14);
    EXPECT_EQ(joined.state(), 2);
    EXPECT_EQ(joined.sqlState(), "23000");
    EXPECT_EQ(joined.scope(), Scope::Statement);
    EXPECT_EQ(joined.line(), 7);
    EXPECT_EQ(joined.procedure(), "dbo.P");
    // Asserted and not merely expected, since the next line dereferences the pointer.
    ASSERT_NE(joined.partial(), nullptr);
    EXPECT_EQ(joined.partial()->messages, std::vector<std::string>{"printed"});
}

TEST(ServerError, AnErrorFromOutsideTheCatalogueEndsTheBatchAtClassSixteen) {
    sqlstore::engine::EngineError plain("Cannot open the lock file.", "HY000", 0);
    // Even an empty partial result counts as one: the converted error must return a non-null
    // pointer for it.
    plain.setPartial({});
    const ServerError server = errors::AsServerError(plain);
    EXPECT_EQ(server.text(), plain.text());
    EXPECT_EQ(server.sqlState(), "HY000");
    EXPECT_EQ(server.nativeError(), 0);
    EXPECT_EQ(server.severity(), 16);
    EXPECT_EQ(server.state(), 1);
    EXPECT_EQ(server.scope(), Scope::Batch);
    EXPECT_NE(server.partial(), nullptr);
}

TEST(ServerError, ACatalogueErrorSeenAsAnEngineErrorKeepsItsOwnClassAndScope) {
    const ServerError original = errors::DuplicateKey("UNIQUE KEY", "UQ", "dbo.T", "");
    // Through this reference the static type is the general one, so the conversion has to notice
    // the object's real type. Otherwise the class would be 16 and the scope Batch, as in the test
    // above.
    const sqlstore::engine::EngineError& seen = original;
    const ServerError again = errors::AsServerError(seen);
    EXPECT_EQ(again.severity(), 14);
    EXPECT_EQ(again.scope(), Scope::Statement);
}

TEST(ServerError, ARefusedLoginIsAConnectErrorWithTheSameWordsAndNumber) {
    const sqlstore::engine::ConnectError refused = errors::AsConnectError(errors::LoginFailed("alice"));
    EXPECT_STREQ(refused.what(), "Login failed for user 'alice'.");
    EXPECT_EQ(refused.sqlState(), "28000");
    EXPECT_EQ(refused.nativeError(), 18456);
}

}  // namespace
