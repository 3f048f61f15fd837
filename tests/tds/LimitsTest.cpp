// Bad input and limits close the one connection with a log line; the server goes on, and no
// database stays locked.
#include <gtest/gtest.h>

#include <string>

#include "libs/sqlstore/local/tds/Ucs2.h"
#include "tests/tds/RawClient.h"
#include "tests/tds/ServedFolder.h"

namespace {

using tdstest::Accepted;
using tdstest::RawClient;
using tdstest::ServedFolder;

// A normal connection after each: the server still serves.
void StillServes(const ServedFolder& served) {
    RawClient client(served.Port());
    EXPECT_TRUE(Accepted(client.LogIn())) << "a normal login after the bad input";
}

TEST(ServerLimits, EachBadInputClosesItsConnectionAlone) {
    ServedFolder served;
    struct Case {
        const char* name;
        std::string bytes;
        const char* logged;
    };
    const Case cases[] = {
        {"bytes that are no TDS", "GET / HTTP/1.0\r\n\r\n", "is no TDS request"},
        {"a packet larger than negotiated", RawClient::Packet(18, std::string(5000, 'x')),
         "larger than the 4096 negotiated"},
        {"a login whose length lies", RawClient::Packet(16, std::string(100, '\0')),
         "the login's length does not match its message"},
        {"a batch before the login", RawClient::Packet(1, RawClient::Batch("SELECT 1")),
         "came where the login belongs"},
        {"a pre-login whose option points away", RawClient::Packet(18, std::string("\x01\x10\x00\x00\x01\xFF", 6)),
         "a pre-login option points past the message"},
        {"a closed connection inside a packet", RawClient::Packet(18, "\xFF").substr(0, 5),
         "the client closed the connection inside a packet"},
    };
    for (const Case& c : cases) {
        {
            RawClient client(served.Port());
            client.Send(c.bytes);
            if (std::string(c.name).rfind("a closed", 0) != 0) client.ReadUntilClosed();
        }
        StillServes(served);
    }
    const std::string log = served.StopAndLog();
    for (const Case& c : cases) EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << "\n" << log;
}

TEST(ServerLimits, MalformedRequestsAfterTheLoginCloseAndLeaveNoDatabaseLocked) {
    ServedFolder served;
    const std::string requests[] = {
        // an RPC naming a type that does not exist
        RawClient::Packet(3, RawClient::Batch("").substr(0, 22) + std::string("\x01\x00p\x00\x00\x00\x00\x00\x99", 9)),
        // a UTF-16 text with an odd byte
        RawClient::Packet(1, RawClient::Batch("SELECT 1") + "x"),
        // a bulk load, which this server does not take
        RawClient::Packet(7, "xx"),
    };
    for (const std::string& request : requests) {
        {
            RawClient client(served.Port());
            ASSERT_TRUE(Accepted(client.LogIn()));
            client.Send(RawClient::Packet(1, RawClient::Batch("ALTER DATABASE [Quillex] SET SINGLE_USER")));
            client.ReadMessage();
            client.Send(request);
            client.ReadUntilClosed();
        }
        // the hold went with the connection: the next one gets in
        StillServes(served);
    }
    const std::string log = served.StopAndLog();
    EXPECT_NE(log.find("a parameter of type 153, which is no TDS type"), std::string::npos) << log;
    EXPECT_NE(log.find("a UTF-16 text has an odd number of bytes"), std::string::npos) << log;
    EXPECT_NE(log.find("a request of type 7 is not one this server takes"), std::string::npos) << log;
}

TEST(ServerLimits, ARequestPastTheCapClosesItsConnection) {
    auto limits = ServedFolder::FastLimits();
    limits.maxMessageBytes = 64 * 1024;
    ServedFolder served(limits);
    {
        RawClient client(served.Port());
        ASSERT_TRUE(Accepted(client.LogIn()));
        const std::string payload = RawClient::Batch("SELECT '" + std::string(40'000, 'x') + "'");
        std::string packets;
        for (std::size_t at = 0; at < payload.size(); at += 4000)
            packets += RawClient::Packet(1, payload.substr(at, 4000), at + 4000 >= payload.size());
        client.Send(packets);
        client.ReadUntilClosed();
    }
    StillServes(served);
    EXPECT_NE(served.StopAndLog().find("a request is larger than the cap of 65536 bytes"), std::string::npos);
}

TEST(ServerLimits, ALoginThatNeverCompletesIsClosedAtTheTimeout) {
    auto limits = ServedFolder::FastLimits();
    limits.loginTimeout = std::chrono::milliseconds(300);
    ServedFolder served(limits);
    {
        RawClient silent(served.Port());
        EXPECT_EQ(silent.ReadUntilClosed(), "");
        // half a packet, then nothing
        RawClient slow(served.Port());
        slow.Send(RawClient::Packet(18, "\xFF").substr(0, 6));
        EXPECT_EQ(slow.ReadUntilClosed(), "");
    }
    StillServes(served);
    const std::string log = served.StopAndLog();
    EXPECT_NE(log.find("closed: the login did not complete in time"), std::string::npos) << log;
}

TEST(ServerLimits, ConnectionsPastTheMaximumAreRefusedWithSqlServersMessage) {
    auto limits = ServedFolder::FastLimits();
    limits.maxConnections = 1;
    ServedFolder served(limits);
    {
        RawClient first(served.Port());
        ASSERT_TRUE(Accepted(first.LogIn()));
        RawClient second(served.Port());
        const std::string refused = second.LogIn();
        EXPECT_FALSE(Accepted(refused));
        EXPECT_NE(refused.find(sqlstore::local::tds::Utf16LeFromUtf8("maximum number of '1' user connections")),
                  std::string::npos);
    }
    // once the first has gone, a connection gets in again: wait for the server to count it out
    for (int attempt = 0;; ++attempt) {
        RawClient again(served.Port());
        if (Accepted(again.LogIn())) break;
        ASSERT_LT(attempt, 1000) << "the server never let a connection in again";
    }
    EXPECT_NE(served.StopAndLog().find("refused: the server already has 1 connections"), std::string::npos);
}

TEST(ServerLimits, AResetOfAPooledConnectionIsRefusedAndTheConnectionGoesOn) {
    ServedFolder served;
    RawClient client(served.Port());
    ASSERT_TRUE(Accepted(client.LogIn()));
    std::string reset = RawClient::Packet(1, RawClient::Batch("SELECT 1"));
    reset[1] = static_cast<char>(0x09);  // end of message, reset the connection
    client.Send(reset);
    EXPECT_NE(client.ReadMessage().find(
                  sqlstore::local::tds::Utf16LeFromUtf8("Resetting a pooled connection (sp_reset_connection)")),
              std::string::npos);
    client.Send(RawClient::Packet(1, RawClient::Batch("PRINT 'still here'")));
    EXPECT_NE(client.ReadMessage().find(sqlstore::local::tds::Utf16LeFromUtf8("still here")), std::string::npos);
}

TEST(ServerLimits, AWrongPasswordOverRawLoginGetsTheOneLoginError) {
    ServedFolder served;
    RawClient client(served.Port());
    const std::string response = client.LogIn("wrong");
    EXPECT_FALSE(Accepted(response));
    EXPECT_NE(response.find(sqlstore::local::tds::Utf16LeFromUtf8("Login failed for user 'tds_admin'.")),
              std::string::npos);
    EXPECT_EQ(client.ReadUntilClosed(), "") << "the connection ends after a refused login";
}

}  // namespace
