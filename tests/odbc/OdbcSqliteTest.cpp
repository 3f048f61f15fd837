// The ODBC engine's own behaviour on a real driver manager and driver (the SQLite ODBC
// driver, registered in the tests' private odbcinst.ini): long fields read in pieces,
// parameters as text, driver messages, and connection settings that cannot add keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "libs/apputil/ConnectionText.h"
#include "libs/sqlstore/odbc/OdbcEngine.h"
#include "tests/odbc/PrivateOdbcConfig.h"

namespace {

namespace key = apputil::connkey;
using sqlstore::engine::ConnectError;
using sqlstore::engine::EngineError;
using sqlstore::engine::Value;

apputil::ConnectionTextFields SqliteFields(const std::filesystem::path& file) {
    return {{key::Engine, "odbc"},
            {key::DataSource, "SqliteTest"},
            {key::Driver, "SQLite3"},
            {key::Database, file.string()}};
}

class OdbcSqlite : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = odbctest::FreshFolder("sqlite");
        m_connection = sqlstore::odbc::openOdbcConnection(SqliteFields(m_folder / "test.db"));
    }

    std::filesystem::path m_folder;
    std::unique_ptr<sqlstore::engine::Connection> m_connection;
};

TEST_F(OdbcSqlite, ABatchOfSeveralStatementsRunsWholeAndReturnsItsRows) {
    const auto result = m_connection->execute(
        "CREATE TABLE t (n INTEGER, s TEXT); INSERT INTO t VALUES (1, 'one'); INSERT INTO t VALUES (2, NULL);");
    EXPECT_TRUE(result.resultSets.empty());
    const auto rows = m_connection->execute("SELECT n, s AS label FROM t ORDER BY n");
    ASSERT_EQ(rows.resultSets.size(), 1u);
    EXPECT_EQ(rows.resultSets[0].columns, (std::vector<std::string>{"n", "label"}));
    ASSERT_EQ(rows.resultSets[0].rows.size(), 2u);
    EXPECT_EQ(rows.resultSets[0].rows[0], (std::vector<Value>{"1", "one"}));
    EXPECT_EQ(rows.resultSets[0].rows[1], (std::vector<Value>{"2", std::nullopt}));
}

TEST_F(OdbcSqlite, FieldsOfEveryLengthAroundThePieceSizeComeBackWhole) {
    m_connection->execute("CREATE TABLE t (id INTEGER, s TEXT)");
    const std::vector<std::size_t> lengths = {0, 1, 65534, 65535, 65536, 65537, 131071, 131072, (1u << 20) + 3};
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        std::string text(lengths[i], 'x');
        for (std::size_t j = 0; j < text.size(); j += 997) text[j] = static_cast<char>('a' + (j / 997) % 26);
        const std::vector<Value> params = {std::to_string(i), text};
        m_connection->execute("INSERT INTO t VALUES (?, ?)", params);
        const std::vector<Value> id = {std::to_string(i)};
        const auto back = m_connection->execute("SELECT s FROM t WHERE id = ?", id);
        ASSERT_EQ(back.resultSets.size(), 1u);
        ASSERT_EQ(back.resultSets[0].rows.size(), 1u);
        ASSERT_TRUE(back.resultSets[0].rows[0][0].has_value()) << "length " << lengths[i];
        EXPECT_EQ(back.resultSets[0].rows[0][0]->size(), lengths[i]);
        EXPECT_TRUE(*back.resultSets[0].rows[0][0] == text) << "length " << lengths[i];
    }
}

TEST_F(OdbcSqlite, ParametersTravelAsTheyAreWritten) {
    m_connection->execute("CREATE TABLE t (id INTEGER, s TEXT)");
    const std::vector<Value> values = {std::string("it's"),
                                       std::string("100% done_"),
                                       std::string("line\r\nend\n"),
                                       std::string("{a}}b};c"),
                                       std::string("?"),
                                       std::string(""),
                                       std::nullopt,
                                       std::string("x'); DROP TABLE t; --")};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::vector<Value> params = {std::to_string(i), values[i]};
        m_connection->execute("INSERT INTO t VALUES (?, ?)", params);
    }
    const auto back = m_connection->execute("SELECT s FROM t ORDER BY id");
    ASSERT_EQ(back.resultSets.size(), 1u);
    ASSERT_EQ(back.resultSets[0].rows.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(back.resultSets[0].rows[i][0], values[i]) << "row " << i;
}

TEST_F(OdbcSqlite, AnErrorCarriesTheDriversMessageWithoutPrefixes) {
    try {
        m_connection->execute("SELECT * FROM no_such_table");
        FAIL() << "no error";
    } catch (const EngineError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("no such table: no_such_table"), std::string::npos) << message;
        EXPECT_NE(message.front(), '[') << message;
        EXPECT_FALSE(error.sqlState().empty());
    }
}

TEST_F(OdbcSqlite, AnErrorInTheSecondStatementFailsTheBatchAndStopsIt) {
    try {
        m_connection->execute("CREATE TABLE b (x INTEGER); INSERT INTO missing VALUES (1); INSERT INTO b VALUES (5);");
        FAIL() << "no error";
    } catch (const EngineError& error) {
        EXPECT_NE(std::string(error.what()).find("no such table: missing"), std::string::npos) << error.what();
    }
    const auto rows = m_connection->execute("SELECT COUNT(*) FROM b");
    ASSERT_EQ(rows.resultSets.size(), 1u);
    EXPECT_EQ(rows.resultSets[0].rows.at(0).at(0), Value("0"));
}

TEST_F(OdbcSqlite, TheConnectionStaysUsableAfterAFailedBatch) {
    EXPECT_THROW(m_connection->execute("SELEC 1"), EngineError);
    const auto result = m_connection->execute("SELECT 42");
    ASSERT_EQ(result.resultSets.size(), 1u);
    EXPECT_EQ(result.resultSets[0].rows.at(0).at(0), Value("42"));
}

// The SQLite driver reads no braces: a value that could end itself early is refused, and
// the driver manager, which does read them, keeps the driver it was given.
TEST(OdbcSqliteConnect, ValuesThatCouldAddAKeyAreRefusedBeforeAnyFileIsMade) {
    const auto folder = odbctest::FreshFolder("hostile");
    const std::string names[] = {(folder / "q;Driver=FreeTDS;Database=other.db").string(),
                                 (folder / "{other.db}").string(), " " + (folder / "other.db").string()};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        try {
            sqlstore::odbc::openOdbcConnection(SqliteFields(name));
            ADD_FAILURE() << "connected";
        } catch (const ConnectError& error) {
            EXPECT_NE(std::string(error.what()).find("The database setting"), std::string::npos) << error.what();
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(OdbcSqliteConnect, ADriverNameWithKeysInsideIsNoOtherDriver) {
    const auto folder = odbctest::FreshFolder("driver");
    auto fields = SqliteFields(folder / "x.db");
    fields[key::Driver] = "SQLite3;Driver=FreeTDS";
    EXPECT_THROW(sqlstore::odbc::openOdbcConnection(fields), ConnectError);
    EXPECT_FALSE(std::filesystem::exists(folder / "x.db"));
}

TEST(OdbcSqliteConnect, AnUnregisteredDriverIsAClearErrorNamingIt) {
    odbctest::UsePrivateOdbcConfig();
    auto fields = SqliteFields(odbctest::FreshFolder("nodriver") / "x.db");
    fields[key::Driver] = "NoSuchDriver";
    try {
        sqlstore::odbc::openOdbcConnection(fields);
        FAIL() << "connected";
    } catch (const ConnectError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("'NoSuchDriver'"), std::string::npos) << message;
        EXPECT_NE(message.find("not registered"), std::string::npos) << message;
    }
}

TEST(OdbcSqliteConnect, ARefusedConnectionNamesTheDatabaseButNeverThePassword) {
    odbctest::UsePrivateOdbcConfig();
    const auto missing = odbctest::FreshFolder("refused") / "no-such-folder" / "x.db";
    auto fields = SqliteFields(missing);
    fields[key::User] = "someone";
    fields[key::Password] = "Secr3t-x.db";
    try {
        sqlstore::odbc::openOdbcConnection(fields);
        FAIL() << "connected";
    } catch (const ConnectError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(missing.string()), std::string::npos) << message;
        EXPECT_EQ(message.find("Secr3t"), std::string::npos) << message;
    }
}

}  // namespace
