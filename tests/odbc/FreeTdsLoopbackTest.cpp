// FreeTDS's real driver against listeners on loopback: hostile values never change where
// the driver connects or as whom, and a missing or mute server is a clear, prompt error.
#include <gtest/gtest.h>

#include <string>

#include "libs/apputil/ConnectionText.h"
#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/odbc/OdbcEngine.h"
#include "tests/odbc/LoopbackListener.h"
#include "tests/odbc/PrivateOdbcConfig.h"

namespace {

namespace key = apputil::connkey;
using odbctest::LoopbackListener;
using sqlstore::engine::ConnectError;

apputil::ConnectionTextFields FreeTdsFields(std::uint16_t port) {
    odbctest::UsePrivateOdbcConfig();
    return {{key::Engine, "odbc"},
            {key::DataSource, "Loopback"},
            {key::Driver, "FreeTDS"},
            {key::Host, "127.0.0.1"},
            {key::Port, std::to_string(port)},
            {key::Database, "Quillex"},
            {key::User, "QuillexAdmin"},
            {key::Password, "pw"},
            {key::Integrated, "no"},
            // The listener speaks no TLS, so that the login it reads arrives in the clear.
            {key::Encrypt, "no"},
            {key::LoginTimeout, "5"}};
}

std::string ConnectFailure(const apputil::ConnectionTextFields& fields) {
    try {
        sqlstore::odbc::openOdbcConnection(fields);
    } catch (const ConnectError& error) {
        return error.what();
    }
    ADD_FAILURE() << "connected";
    return {};
}

TEST(FreeTdsLoopback, HostileValuesArriveWholeAtTheConfiguredPortAsTheConfiguredLogin) {
    LoopbackListener decoy(LoopbackListener::Mode::Tds);
    const std::string elsewhere = ";Server=127.0.0.1;Port=" + std::to_string(decoy.port());
    struct Row {
        const char* name;
        std::string user, password, database;
    };
    const Row rows[] = {
        {"PasswordWithKeys", "QuillexAdmin", "p" + elsewhere + ";UID=sa", "Quillex"},
        {"PasswordWithEquals", "QuillexAdmin", "a=b==c;", "Quillex"},
        {"PasswordOpeningABrace", "QuillexAdmin", "{x" + elsewhere, "Quillex"},
        {"PasswordWithSpacesAtItsEnds", "QuillexAdmin", "  pw  ", "Quillex"},
        {"UserWithKeys", "u;PWD=x" + elsewhere, "pw", "Quillex"},
        {"DatabaseWithKeys", "QuillexAdmin", "pw", "Q" + elsewhere},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackListener server(LoopbackListener::Mode::Tds);
        auto fields = FreeTdsFields(server.port());
        fields[key::User] = row.user;
        fields[key::Password] = row.password;
        fields[key::Database] = row.database;
        ConnectFailure(fields);  // the listener hangs up after reading the login
        const auto login = server.login();
        ASSERT_TRUE(login.has_value()) << "no login arrived at the configured port";
        EXPECT_EQ(login->userName, row.user);
        EXPECT_EQ(login->password, row.password);
        EXPECT_EQ(login->database, row.database);
        EXPECT_EQ(login->serverName, "127.0.0.1");
    }
    EXPECT_EQ(decoy.connections(), 0);
}

TEST(FreeTdsLoopback, AValueTheDriverCannotCarryIsRefusedBeforeAnythingConnects) {
    LoopbackListener decoy(LoopbackListener::Mode::Tds);
    LoopbackListener server(LoopbackListener::Mode::Tds);
    for (const std::string& password :
         {std::string("a}b"), "x};Server=127.0.0.1;Port=" + std::to_string(decoy.port()) + ";"}) {
        auto fields = FreeTdsFields(server.port());
        fields[key::Password] = password;
        const std::string message = ConnectFailure(fields);
        EXPECT_NE(message.find("The password setting of data source 'Loopback'"), std::string::npos) << message;
        EXPECT_EQ(message.find(password), std::string::npos) << message;
    }
    EXPECT_EQ(server.connections(), 0);
    EXPECT_EQ(decoy.connections(), 0);
}

TEST(FreeTdsLoopback, NothingListeningIsAClearConnectionErrorNamingServerAndDatabase) {
    const std::uint16_t port = LoopbackListener::UnusedPort();
    auto fields = FreeTdsFields(port);
    fields[key::Password] = "Secr3tPassw0rd";
    fields[key::LoginTimeout] = "3600";  // refused at once: the wait never starts
    const std::string message = ConnectFailure(fields);
    EXPECT_NE(message.find("database 'Quillex' on server '127.0.0.1," + std::to_string(port) + "'"), std::string::npos)
        << message;
    EXPECT_EQ(message.find("Secr3t"), std::string::npos) << message;
}

TEST(FreeTdsLoopback, AServerThatNeverAnswersEndsInATimeoutError) {
    LoopbackListener mute(LoopbackListener::Mode::Silent);
    auto fields = FreeTdsFields(mute.port());
    fields[key::LoginTimeout] = "2";
    try {
        sqlstore::odbc::openOdbcConnection(fields);
        FAIL() << "connected";
    } catch (const ConnectError& error) {
        EXPECT_EQ(error.sqlState(), "HYT00") << error.what();
        EXPECT_NE(std::string(error.what()).find("database 'Quillex' on server '127.0.0.1,"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(mute.connections(), 1);
}

TEST(FreeTdsLoopback, AWrongDriverNameIsAClearError) {
    auto fields = FreeTdsFields(LoopbackListener::UnusedPort());
    fields[key::Driver] = "FreeTDS 9";
    const std::string message = ConnectFailure(fields);
    EXPECT_NE(message.find("The ODBC driver 'FreeTDS 9' is not registered"), std::string::npos) << message;
}

}  // namespace
