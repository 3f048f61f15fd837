#include <gtest/gtest.h>

#include "libs/sqlstore/local/server/ServerFolder.h"
#include "libs/sqlstore/local/tsql/exec/Executor.h"
#include "libs/sqlstore/local/tsql/catalog/Session.h"
#include "tests/local/LocalServerFixture.h"

using namespace sqlstore::local;

// A program that runs batches of unknown text bounds them by statements run.
TEST(StatementLimit, StopsALoopThatNeverEndsAndOnlyThatBatch) {
    LocalServerFixture fixture;
    auto server = server::ServerFolder::Open(fixture.Folder());
    auto login = server->LoginCatalog().Authenticate(LocalServerFixture::kAdmin, LocalServerFixture::kAdminPassword);
    tsql::Session session(std::move(server), login, LocalServerFixture::kDatabase);
    tsql::Executor executor(session);
    executor.LimitStatements(50);
    try {
        executor.Run("DECLARE @i int = 0 WHILE 1 = 1 SET @i += 1", {});
        ADD_FAILURE() << "the loop ended";
    } catch (const tsql::StatementLimitReached& error) {
        EXPECT_STREQ(error.what(), "The batch was stopped after 50 statements.");
    }
    // The count starts again with each batch.
    const auto result = executor.Run("DECLARE @i int = 0 WHILE @i < 20 SET @i += 1 SELECT @i", {});
    EXPECT_EQ(result.resultSets.back().rows.front().front(), "20");
    EXPECT_THROW(executor.Run("DECLARE @i int = 0 WHILE @i < 60 SET @i += 1", {}), tsql::StatementLimitReached);
}
