// The server's sessions as sys.dm_exec_sessions and sysprocesses show them: every live
// connection with its own id, its program's name and its current database; a closed one is
// gone. The product's clean-up of its connection rows relies on exactly that.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "libs/sqlstore/local/LocalEngine.h"
#include "tests/local/LocalServerFixture.h"

namespace {

class Sessions : public ::testing::Test {
protected:
    LocalServerFixture server;

    std::unique_ptr<sqlstore::engine::Connection> Connect(
        const std::string& program, const std::string& user = LocalServerFixture::kAdmin,
        const std::string& password = LocalServerFixture::kAdminPassword,
        const std::string& database = LocalServerFixture::kDatabase) {
        auto fields = server.Fields(user, password, database);
        if (!program.empty()) fields["APP"] = program;
        return sqlstore::local::openLocalConnection(fields);
    }

    static std::string Rows(sqlstore::engine::Connection& connection, const std::string& batch) {
        const auto result = connection.execute(batch);
        std::string text;
        for (const auto& row : result.resultSets.back().rows) {
            for (std::size_t i = 0; i < row.size(); ++i) text += (i ? "," : "") + row[i].value_or("NULL");
            text += ";";
        }
        return text;
    }

    static std::string Spid(sqlstore::engine::Connection& connection) { return Rows(connection, "SELECT @@SPID"); }
};

TEST_F(Sessions, EachConnectionIsASessionOfItsOwn) {
    auto client = Connect("Zento Practice");
    auto other = Connect("");
    const std::string clientSpid = Spid(*client);
    const std::string otherSpid = Spid(*other);
    EXPECT_NE(clientSpid, otherSpid);
    EXPECT_EQ(Rows(*client,
                   "SELECT program_name, DB_NAME(database_id), login_name, status FROM sys.dm_exec_sessions "
                   "WHERE session_id = @@SPID"),
              "Zento Practice,Quillex,TestAdmin,running;");
    const std::string seen =
        Rows(*other, "SELECT session_id, program_name, status FROM sys.dm_exec_sessions ORDER BY session_id");
    EXPECT_NE(seen.find(clientSpid.substr(0, clientSpid.size() - 1) + ",Zento Practice,sleeping;"), std::string::npos)
        << seen;
    EXPECT_NE(seen.find(otherSpid.substr(0, otherSpid.size() - 1) + ",,running;"), std::string::npos) << seen;
}

TEST_F(Sessions, AClosedConnectionLeavesTheListAndItsIdIsTakenAgain) {
    auto watcher = Connect("watcher");
    auto client = Connect("Zento Tax");
    const std::string clientSpid = Spid(*client);
    const std::string count = "SELECT COUNT(*) FROM master..sysprocesses WHERE program_name LIKE 'Zento%'";
    EXPECT_EQ(Rows(*watcher, count), "1;");
    client.reset();
    EXPECT_EQ(Rows(*watcher, count), "0;");
    auto again = Connect("Zento Tax");
    EXPECT_EQ(Spid(*again), clientSpid);
}

TEST_F(Sessions, ConnectionRowsOfEndedSessionsAreCleanedUp) {
    auto admin = Connect("upgrader");
    admin->execute("CREATE TABLE Connection (lConnectionId int NOT NULL PRIMARY KEY, UserId varchar(15) NULL)");
    auto client = Connect("Zento Practice");
    auto ended = Connect("Zento Practice");
    client->execute("INSERT INTO Connection (lConnectionId, UserId) VALUES (@@SPID, 'ann')");
    ended->execute("INSERT INTO Connection (lConnectionId, UserId) VALUES (@@SPID, 'bo')");
    admin->execute("INSERT INTO Connection (lConnectionId, UserId) VALUES (@@SPID, 'upgrader')");
    ended.reset();
    admin->execute(
        "DELETE FROM Connection WHERE lConnectionId NOT IN (SELECT spid FROM master..sysprocesses "
        "WHERE dbid = DB_ID() AND program_name LIKE 'Zento%')");
    EXPECT_EQ(Rows(*admin, "SELECT UserId FROM Connection"), "ann;");
}

TEST_F(Sessions, UseMovesTheSessionsDatabase) {
    auto client = Connect("x");
    client->execute("USE master");
    EXPECT_EQ(Rows(*client, "SELECT DB_NAME(database_id) FROM sys.dm_exec_sessions WHERE session_id = @@SPID"),
              "master;");
    EXPECT_EQ(Rows(*client,
                   "SELECT DB_NAME(dbid), LEN(program_name), DATALENGTH(program_name) FROM sys.sysprocesses "
                   "WHERE spid = @@SPID"),
              "master,1,128;");
}

TEST_F(Sessions, WithoutViewServerStateALoginSeesItsOwnSessionAlone) {
    auto admin = Connect("admin", LocalServerFixture::kAdmin, LocalServerFixture::kAdminPassword, "master");
    auto plain = Connect("plain", LocalServerFixture::kPlain, LocalServerFixture::kPlainPassword, "master");
    EXPECT_EQ(Rows(*plain, "SELECT program_name FROM sys.dm_exec_sessions"), "plain;");
    EXPECT_EQ(Rows(*plain, "SELECT RTRIM(program_name) FROM sys.sysprocesses"), "plain;");
    admin->execute("GRANT VIEW SERVER STATE TO TestPlain");
    EXPECT_EQ(Rows(*plain, "SELECT program_name FROM sys.dm_exec_sessions ORDER BY program_name"), "admin;plain;");
}

}  // namespace
