#include <gtest/gtest.h>

#include <map>

#include "interfaces/sqlstore/sqlstore.h"
#include "libs/sqlstore/DatabaseAccess.h"
#include "libs/sqlstore/PlainSelect.h"
#include "platform/com/ComError.h"
#include "tests/sqlstore/FakeConnection.h"

namespace {

using sqlstore::engine::BatchResult;
using sqlstore::engine::Value;

struct RecordsetOnFake : ::testing::Test {
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    std::unique_ptr<DB::Database> db = sqlstore::DatabaseAccess::Open(std::make_unique<FakeConnection>(server));
};

bool Raises(const std::function<void()>& call) {
    try {
        call();
    } catch (const _com_error&) {
        return true;
    }
    return false;
}

TEST_F(RecordsetOnFake, ReadOnlyQueryIsTakenWholeAtOpen) {
    server->respond = [](const FakeCall& call) {
        return call.batch.rfind("SELECT max", 0) == 0
                   ? OneResult({"n", "s"}, {{"99999999999", std::nullopt}, {"-7", ""}})
                   : BatchResult{};
    };
    DB::Recordset rs(*db, "SELECT max(nId) + 1 AS n, NULL AS s FROM Client");
    db->Execute("alter table Client add nNew int");  // the connection is free while it is open

    ASSERT_EQ(server->calls.size(), 2u);
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.GetNumFields(), 2);
    EXPECT_EQ(rs.GetName(1), "s");
    EXPECT_EQ(rs.GetFieldAsLong(0), 2147483647L);  // 32-bit, clamped as atol
    EXPECT_TRUE(rs.IsNull(1));
    EXPECT_EQ(rs.GetFieldAsString(1), "");
    rs.MoveNext();
    EXPECT_EQ(rs.GetFieldAsLong(0), -7);
    EXPECT_FALSE(rs.IsNull(1));  // empty text is not NULL
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_TRUE(Raises([&] { rs.GetFieldAsString(0); }));
}

TEST_F(RecordsetOnFake, ReadOnlyRecordsetRefusesUpdatesAndBadIndexes) {
    server->respond = [](const FakeCall&) { return OneResult({"n"}, {{"1"}}); };
    DB::Recordset rs(*db, "SELECT COUNT(*) FROM Client");
    EXPECT_TRUE(Raises([&] { rs.SetFieldAsLong(0, 5); }));
    EXPECT_TRUE(Raises([&] { rs.GetFieldAsLong(1); }));
    EXPECT_TRUE(Raises([&] { rs.GetName(-1); }));
    EXPECT_EQ(server->calls.size(), 1u);
}

TEST_F(RecordsetOnFake, QueryWithoutResultIsAtEnd) {
    DB::Recordset rs(*db, "UPDATE Client SET x = 1");
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_EQ(rs.GetNumFields(), 0);
}

// A table of two rows behind a keyset cursor, as the server walks it.
struct CursorTable {
    std::vector<std::string> rows{"a", "b"};
    std::size_t next = 0;

    BatchResult Respond(const FakeCall& call) {
        if (call.batch.rfind("FETCH NEXT", 0) == 0) {
            if (next >= rows.size()) return OneResult({"Notes"}, {});
            return OneResult({"Notes"}, {{rows[next++]}});
        }
        if (call.batch.rfind("UPDATE", 0) == 0) {
            rows[next - 1] = *call.params.at(0);
            return RowsAffected(1);
        }
        return {};
    }
};

TEST_F(RecordsetOnFake, PlainSelectWalksAKeysetCursorAndUpdatesTheCurrentRow) {
    CursorTable table;
    server->respond = [&](const FakeCall& call) { return table.Respond(call); };
    {
        DB::Recordset rs(*db, "select [Notes] from dbo.Client");
        long n = 10;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            rs.SetFieldAsString(0, rs.GetFieldAsString(0) + "'x");
            rs.SetFieldAsLong(0, n++);
            EXPECT_EQ(rs.GetFieldAsLong(0), n - 1);  // the current row shows what was written
        }
    }
    EXPECT_EQ(table.rows, (std::vector<std::string>{"10", "11"}));
    const std::vector<std::string> batches = server->Batches();
    ASSERT_EQ(batches.size(), 11u);  // declare, open, 3 fetches, 4 updates, close, deallocate
    EXPECT_EQ(batches[0], "DECLARE dbu_recordset_1 CURSOR GLOBAL KEYSET FOR select [Notes] from dbo.Client FOR UPDATE");
    EXPECT_EQ(batches[1], "OPEN dbu_recordset_1");
    EXPECT_EQ(batches[2], "FETCH NEXT FROM dbu_recordset_1");
    EXPECT_EQ(batches[3], "UPDATE dbo.Client SET [Notes] = ? WHERE CURRENT OF dbu_recordset_1");
    EXPECT_EQ(server->calls[3].params, std::vector<Value>{"a'x"});
    EXPECT_EQ(batches[5], "FETCH NEXT FROM dbu_recordset_1");
    EXPECT_EQ(batches[9], "CLOSE dbu_recordset_1");
    EXPECT_EQ(batches[10], "DEALLOCATE dbu_recordset_1");
}

TEST_F(RecordsetOnFake, CursorThatFailsToOpenIsDeallocated) {
    server->respond = [](const FakeCall& call) -> BatchResult {
        if (call.batch.rfind("OPEN", 0) == 0)
            throw sqlstore::engine::EngineError("FOR UPDATE cannot be specified on a READ ONLY cursor.");
        return {};
    };
    EXPECT_TRUE(Raises([&] { DB::Recordset rs(*db, "SELECT a FROM t"); }));
    EXPECT_EQ(server->Batches().back(), "DEALLOCATE dbu_recordset_1");
    EXPECT_EQ(server->Batches().size(), 3u);
}

TEST_F(RecordsetOnFake, EveryCursorOfAConnectionHasItsOwnName) {
    DB::Recordset first(*db, "SELECT a FROM t");
    DB::Recordset second(*db, "SELECT a FROM t");
    EXPECT_EQ(server->Batches()[3].find("DECLARE dbu_recordset_2 "), 0u);
}

TEST(PlainSelect, RecognisesOnlyPlainColumnsOfOneTable) {
    struct Case {
        const char* query;
        const char* table;  // null: not recognised
        std::vector<std::string> columns;
    };
    const Case cases[] = {
        {"select Notes from Client", "Client", {"Notes"}},
        {"  SELECT [Client Notes] , nId FROM [dbo].[Client];  ", "[dbo].[Client]", {"Client Notes", "nId"}},
        {"SELECT [a]]b], c.\"d\"\"e\" FROM t", "t", {"a]b", "d\"e"}},
        {"select max( nId ) + 1 from Client", nullptr, {}},
        {"SELECT  * from [version]", nullptr, {}},
        {"SELECT a FROM t WHERE b = 1", nullptr, {}},
        {"SELECT a FROM t1, t2", nullptr, {}},
        {"SELECT a FROM t JOIN u ON t.x = u.x", nullptr, {}},
        {"SELECT a b FROM t", nullptr, {}},
        {"SELECT DISTINCT a FROM t", nullptr, {}},
        {"SELECT TOP 1 a FROM t", nullptr, {}},
        {"SELECT a FROM t -- note", nullptr, {}},
        {"SELECT a", nullptr, {}},
        {"SELECT [a FROM t", nullptr, {}},
        {"SELECT  CONVERT(char(255), SERVERPROPERTY('productversion'))", nullptr, {}},
        {"SELECT a FROM t; DELETE FROM t", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const std::optional<sqlstore::PlainSelect> plain = sqlstore::ParsePlainSelect(c.query);
        ASSERT_EQ(plain.has_value(), c.table != nullptr);
        if (plain) {
            EXPECT_EQ(plain->table, c.table);
            EXPECT_EQ(plain->columns, c.columns);
            EXPECT_EQ(plain->select.back(), plain->table.back());  // no ';' or blanks after the table
        }
    }
}

}  // namespace
