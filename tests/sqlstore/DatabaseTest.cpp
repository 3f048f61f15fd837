#include <gtest/gtest.h>

#include "interfaces/sqlstore/sqlstore.h"
#include "libs/sqlstore/DatabaseAccess.h"
#include "libs/sqlstore/TsqlText.h"
#include "platform/com/ComError.h"
#include "tests/sqlstore/FakeConnection.h"

namespace {

using sqlstore::engine::BatchResult;
using sqlstore::engine::Value;

struct DatabaseOnFake : ::testing::Test {
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    std::unique_ptr<DB::Database> Open() {
        return sqlstore::DatabaseAccess::Open(std::make_unique<FakeConnection>(server));
    }
};

std::string DescriptionOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const _com_error& e) {
        return e.Description().str();
    }
    ADD_FAILURE() << "no _com_error was raised";
    return {};
}

TEST_F(DatabaseOnFake, VersionRowIsReadWhenExactlyOneRow) {
    server->respond = [](const FakeCall&) { return OneResult({"Version", "nBuild"}, {{"23.0", "-1"}}); };
    auto db = Open();
    EXPECT_EQ(db->GetVersion(), "23.0");
    EXPECT_EQ(db->GetBuild(), 4294967295u);  // the int column keeps the unsigned build's 32 bits
}

TEST_F(DatabaseOnFake, VersionReadsRaiseUnlessExactlyOneRow) {
    for (std::size_t rows : {0u, 2u}) {
        SCOPED_TRACE(rows);
        server->respond = [rows](const FakeCall&) {
            return OneResult({"Version", "nBuild"}, std::vector<std::vector<Value>>(rows, {"23.0", "2300"}));
        };
        auto db = Open();
        EXPECT_NE(DescriptionOf([&] { db->GetBuild(); }).find("exactly one row"), std::string::npos);
        EXPECT_NE(DescriptionOf([&] { db->GetVersion(); }).find("exactly one row"), std::string::npos);
    }
}

TEST_F(DatabaseOnFake, VersionWritesTravelAsParametersAndRaiseWhenNoRowChanged) {
    long long affected = 1;
    server->respond = [&](const FakeCall&) { return RowsAffected(affected); };
    auto db = Open();
    db->SetVersion("24.0'; DROP TABLE [Version]--");
    db->SetBuild(4294967295u);
    ASSERT_EQ(server->calls.size(), 2u);
    EXPECT_EQ(server->calls[0].batch, sqlstore::tsql::UpdateVersion);
    EXPECT_EQ(server->calls[0].params, std::vector<Value>{"24.0'; DROP TABLE [Version]--"});
    EXPECT_EQ(server->calls[1].batch, sqlstore::tsql::UpdateBuild);
    EXPECT_EQ(server->calls[1].params, std::vector<Value>{"-1"});

    affected = 0;
    EXPECT_NE(DescriptionOf([&] { db->SetBuild(2400); }).find("no row"), std::string::npos);
    EXPECT_NE(DescriptionOf([&] { db->SetVersion("24.0"); }).find("no row"), std::string::npos);
}

TEST_F(DatabaseOnFake, UpgradeLogEntriesSendValuesAsParameters) {
    auto db = Open();
    db->AddEntryToUpgradeLog("O'Neil", "24.0", 2400);
    db->AddFailedEntryToUpgradeLog("ann", "24.0", 2400, "Invalid object name 'X'.", "SELECT '%s' FROM X");
    ASSERT_EQ(server->calls.size(), 2u);

    // The success entry works on a log without the runner's two columns.
    EXPECT_EQ(server->calls[0].batch.find("strSQLStatement"), std::string::npos);
    EXPECT_EQ(server->calls[0].batch.find("strErrorMessage"), std::string::npos);
    EXPECT_EQ(server->calls[0].params, (std::vector<Value>{"O'Neil", "24.0", "2400"}));

    EXPECT_EQ(server->calls[1].batch, sqlstore::tsql::InsertFailedUpgradeLogEntry);
    EXPECT_EQ(server->calls[1].params,
              (std::vector<Value>{"ann", "24.0", "2400", "Invalid object name 'X'.", "SELECT '%s' FROM X"}));
}

TEST_F(DatabaseOnFake, ServerErrorIsRaisedWithTheServersMessage) {
    server->respond = [](const FakeCall&) -> BatchResult {
        throw sqlstore::engine::EngineError("Invalid object name 'Nowhere'.", "42S02", 208);
    };
    auto db = Open();
    EXPECT_EQ(DescriptionOf([&] { db->Execute("SELECT * FROM Nowhere"); }), "Invalid object name 'Nowhere'.");
}

TEST_F(DatabaseOnFake, BlankBatchIsNotSent) {
    auto db = Open();
    db->Execute(" \r\n\t");
    EXPECT_TRUE(server->calls.empty());
}

TEST_F(DatabaseOnFake, ExclusiveUseLastsUntilDestruction) {
    {
        auto db = Open();
        db->SetExclusive(true, false);
        db->Execute("SELECT 1");
        EXPECT_EQ(server->Batches(),
                  (std::vector<std::string>{"ALTER DATABASE [Quil]]lex] SET SINGLE_USER WITH NO_WAIT", "SELECT 1"}));
    }
    ASSERT_EQ(server->calls.size(), 3u);
    EXPECT_EQ(server->calls[2].batch, "ALTER DATABASE [Quil]]lex] SET MULTI_USER WITH NO_WAIT");
}

TEST_F(DatabaseOnFake, ForcedExclusiveUseRollsBackOthers) {
    auto db = Open();
    db->SetExclusive(true, true);
    EXPECT_EQ(server->Batches(),
              std::vector<std::string>{"ALTER DATABASE [Quil]]lex] SET SINGLE_USER WITH ROLLBACK IMMEDIATE"});
}

TEST_F(DatabaseOnFake, CloseEndsExclusiveUseOnceAndLaterCallsRaise) {
    auto db = Open();
    db->SetExclusive(true, false);
    db->Close();
    EXPECT_NE(DescriptionOf([&] { db->Execute("SELECT 1"); }).find("closed"), std::string::npos);
    db.reset();
    EXPECT_EQ(server->calls.size(), 2u);
}

TEST_F(DatabaseOnFake, DestructorSwallowsAFailedReturnToMultiUser) {
    auto db = Open();
    db->SetExclusive(true, false);
    server->respond = [](const FakeCall&) -> BatchResult { throw sqlstore::engine::EngineError("gone"); };
    EXPECT_NO_THROW(db.reset());
}

TEST_F(DatabaseOnFake, FailedSingleUserIsNotUndoneAtDestruction) {
    server->respond = [](const FakeCall&) -> BatchResult {
        throw sqlstore::engine::EngineError("Database 'Quillex' is already open and can only have one user at a time.");
    };
    auto db = Open();
    EXPECT_NE(DescriptionOf([&] { db->SetExclusive(true, false); }).find("one user at a time"), std::string::npos);
    db.reset();
    EXPECT_EQ(server->calls.size(), 1u);
}

TEST(TsqlText, BracketNameDoublesClosingBrackets) {
    const std::pair<const char*, const char*> cases[] = {
        {"Quillex", "[Quillex]"}, {"a]b", "[a]]b]"}, {"]]", "[]]]]]"}, {"", "[]"}, {"[x", "[[x]"}};
    for (const auto& [name, bracketed] : cases) EXPECT_EQ(sqlstore::tsql::BracketName(name), bracketed) << name;
}

}  // namespace
