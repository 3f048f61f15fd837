#include <gtest/gtest.h>

#include "interfaces/rowreader/rowreader.h"
#include "libs/rowreader/ConnectionAccess.h"
#include "platform/afx/CException.h"
#include "platform/com/ComError.h"
#include "tests/sqlstore/FakeConnection.h"

namespace {

using sqlstore::engine::BatchResult;

TEST(RowReader, RowListOutlivesItsConnection) {
    auto server = std::make_shared<FakeServer>();
    server->respond = [](const FakeCall&) { return OneResult({"a", "b"}, {{"1", "x"}, {"2", std::nullopt}}); };
    rowreader::CConnection* connection = rowreader::ConnectionAccess::Wrap(std::make_unique<FakeConnection>(server));
    rowreader::CBufferedRowList rows(connection, "SELECT IS_SRVROLEMEMBER('sysadmin')");
    rowreader::CConnection::Destroy(connection);

    ASSERT_TRUE(rows.MoveFirst());
    EXPECT_EQ(rows.GetFieldAsLong(0), 1);
    EXPECT_EQ(rows.GetFieldAsString(1), "x");
    EXPECT_THROW(rows.GetFieldAsString(2), _com_error);
}

TEST(RowReader, EmptyResultHasNoFirstRow) {
    auto server = std::make_shared<FakeServer>();
    server->respond = [](const FakeCall&) { return OneResult({"a"}, {}); };
    std::unique_ptr<rowreader::CConnection, void (*)(rowreader::CConnection*)> connection(
        rowreader::ConnectionAccess::Wrap(std::make_unique<FakeConnection>(server)), rowreader::CConnection::Destroy);
    rowreader::CBufferedRowList rows(connection.get(), "SELECT a FROM t WHERE 1 = 0");
    EXPECT_FALSE(rows.MoveFirst());
    EXPECT_THROW(rows.GetFieldAsLong(0), _com_error);
}

TEST(RowReader, QueryErrorIsAComErrorWithTheServersMessage) {
    auto server = std::make_shared<FakeServer>();
    server->respond = [](const FakeCall&) -> BatchResult {
        throw sqlstore::engine::EngineError("Invalid column name 'strErrorMessage'.");
    };
    std::unique_ptr<rowreader::CConnection, void (*)(rowreader::CConnection*)> connection(
        rowreader::ConnectionAccess::Wrap(std::make_unique<FakeConnection>(server)), rowreader::CConnection::Destroy);
    try {
        rowreader::CBufferedRowList rows(connection.get(), "SELECT strErrorMessage FROM UpgradeLog");
        FAIL() << "no error";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Description(), "Invalid column name 'strErrorMessage'.");
    }
}

// Connection texts no engine takes: each is refused as a CException, never echoing the password.
TEST(RowReader, RefusedConnectionIsACExceptionWithoutThePassword) {
    const char* texts[] = {
        "Engine={nothing};PWD={s3cret!}",
        "Database={Quillex};PWD={s3cret!}",
        "Engine={local;PWD={s3cret!}",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        try {
            rowreader::CConnection* connection = rowreader::CConnection::Create(text);
            rowreader::CConnection::Destroy(connection);
            ADD_FAILURE() << "connected";
        } catch (CException* e) {
            auto* textError = dynamic_cast<CTextException*>(e);
            ASSERT_NE(textError, nullptr);
            EXPECT_FALSE(textError->GetMessage().IsEmpty());
            EXPECT_EQ(textError->GetMessage().Find("s3cret"), -1);
            e->Delete();
        }
    }
}

}  // namespace
