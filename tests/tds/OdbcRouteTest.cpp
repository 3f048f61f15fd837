// unixODBC and FreeTDS's driver against a served folder: the engine of the upgrader, and the
// ODBC calls of any other program (an OUTPUT parameter, a cancel).
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <string>
#include <thread>

#include "libs/apputil/ConnectionText.h"
#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/odbc/OdbcEngine.h"
#include "tests/odbc/PrivateOdbcConfig.h"
#include "tests/tds/ServedFolder.h"

namespace {

namespace key = apputil::connkey;
using sqlstore::engine::BatchResult;
using sqlstore::engine::EngineError;
using tdstest::ServedFolder;

apputil::ConnectionTextFields Fields(const ServedFolder& served, const std::string& password = tdstest::kPassword) {
    odbctest::UsePrivateOdbcConfig();
    return {{key::Engine, "odbc"},
            {key::DataSource, "Served"},
            {key::Driver, "FreeTDS"},
            {key::Host, "127.0.0.1"},
            {key::Port, std::to_string(served.Port())},
            {key::Database, tdstest::kDatabase},
            {key::User, tdstest::kLogin},
            {key::Password, password},
            {key::Integrated, "no"},
            {key::Encrypt, "no"},
            {key::LoginTimeout, "10"}};
}

TEST(OdbcEngineOverTds, BatchesParametersMessagesAndErrorsAsInProcess) {
    ServedFolder served;
    auto connection = sqlstore::odbc::openOdbcConnection(Fields(served));
    connection->execute("CREATE TABLE v (id int PRIMARY KEY, name nvarchar(40), amount decimal(9,2))");
    const std::vector<sqlstore::engine::Value> params = {std::string("1"), std::string("O'Brien; DROP TABLE v"),
                                                         std::string("12.5")};
    connection->execute("INSERT INTO v VALUES (?, ?, ?)", params);
    const BatchResult result = connection->execute("PRINT 'hi'; SELECT id, name, amount FROM v; SELECT NULL AS n");
    ASSERT_EQ(result.resultSets.size(), 2u);
    EXPECT_EQ(result.resultSets[0].columns, (std::vector<std::string>{"id", "name", "amount"}));
    ASSERT_EQ(result.resultSets[0].rows.size(), 1u);
    EXPECT_EQ(result.resultSets[0].rows[0][1], "O'Brien; DROP TABLE v") << "a parameter stays a value";
    EXPECT_EQ(result.resultSets[0].rows[0][2], "12.50");
    EXPECT_EQ(result.resultSets[1].rows[0][0], std::nullopt);
    EXPECT_EQ(result.messages, (std::vector<std::string>{"hi"}));
    try {
        connection->execute("INSERT INTO v VALUES (1, 'again', 0)");
        ADD_FAILURE() << "a duplicate key was accepted";
    } catch (const EngineError& error) {
        EXPECT_NE(error.text().find("Violation of PRIMARY KEY constraint"), std::string::npos) << error.text();
        EXPECT_EQ(error.nativeError(), 2627);
    }
    EXPECT_EQ(connection->execute("SELECT COUNT(*) FROM v").resultSets[0].rows[0][0], "1")
        << "the connection is usable after the error";
    EXPECT_THROW(sqlstore::odbc::openOdbcConnection(Fields(served, "wrong")), sqlstore::engine::ConnectError);
}

TEST(OdbcEngineOverTds, DateTimeAndExactValuesKeepTheirDigits) {
    ServedFolder served;
    auto connection = sqlstore::odbc::openOdbcConnection(Fields(served));
    const BatchResult result = connection->execute(
        "SELECT CAST('2026-12-18 22:03:04.123' AS datetime2(7)) AS a, CAST('22:03:04.5' AS time(3)) AS b, "
        "CAST('2026-01-02' AS date) AS c, CAST('2026-12-18 22:03:04.007' AS datetime) AS d, "
        "CAST('-12345678901.2345' AS decimal(38,4)) AS e, CAST('-1234567890.1234' AS money) AS f, "
        "CAST('00112233-4455-6677-8899-AABBCCDDEEFF' AS uniqueidentifier) AS g, 0x00FF AS h");
    ASSERT_EQ(result.resultSets.size(), 1u);
    // FreeTDS's driver writes bytes in lower-case hex (Microsoft's and the engine in process in upper case)
    const std::vector<sqlstore::engine::Value> expected = {"2026-12-18 22:03:04.1230000",
                                                           "22:03:04.500",
                                                           "2026-01-02",
                                                           "2026-12-18 22:03:04.007",
                                                           "-12345678901.2345",
                                                           "-1234567890.1234",
                                                           "00112233-4455-6677-8899-AABBCCDDEEFF",
                                                           "00ff"};
    EXPECT_EQ(result.resultSets[0].rows.at(0), expected);
}

TEST(OdbcEngineOverTds, SingleUserHoldsAcrossConnectionsAsInProcess) {
    ServedFolder served;
    auto holder = sqlstore::odbc::openOdbcConnection(Fields(served));
    holder->execute("ALTER DATABASE [Quillex] SET SINGLE_USER WITH NO_WAIT");
    try {
        sqlstore::odbc::openOdbcConnection(Fields(served))->execute("SELECT 1");
        ADD_FAILURE() << "a second connection got in";
    } catch (const EngineError& error) {
        EXPECT_NE(std::string(error.what()).find("already open and can only have one user at a time"),
                  std::string::npos)
            << error.what();
    }
    holder.reset();  // the hold ends with its connection
    EXPECT_EQ(sqlstore::odbc::openOdbcConnection(Fields(served))->execute("SELECT 2").resultSets[0].rows[0][0], "2");
}

// The raw ODBC calls of a program we did not write.
class Odbc {
public:
    explicit Odbc(const ServedFolder& served) {
        odbctest::UsePrivateOdbcConfig();
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
        const std::string text = "DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=" + std::to_string(served.Port()) +
                                 ";DATABASE=Quillex;UID=" + tdstest::kLogin + ";PWD=" + tdstest::kPassword +
                                 ";TDS_Version=7.4;Encryption=off";
        const SQLRETURN rc =
            SQLDriverConnect(m_dbc, nullptr, (SQLCHAR*)text.c_str(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << Diagnostics(SQL_HANDLE_DBC, m_dbc);
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &m_stmt);
    }
    ~Odbc() {
        SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
        SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }
    Odbc(const Odbc&) = delete;
    Odbc& operator=(const Odbc&) = delete;

    SQLHSTMT Statement() const { return m_stmt; }
    SQLHDBC Connection() const { return m_dbc; }
    std::string Run(const std::string& sql) {
        SQLFreeStmt(m_stmt, SQL_CLOSE);
        const SQLRETURN rc = SQLExecDirect(m_stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) return "error: " + Diagnostics(SQL_HANDLE_STMT, m_stmt);
        std::string out;
        while (SQLFetch(m_stmt) == SQL_SUCCESS) {
            char value[256] = {};
            SQLLEN length = 0;
            SQLGetData(m_stmt, 1, SQL_C_CHAR, value, sizeof value, &length);
            out += length == SQL_NULL_DATA ? std::string("NULL") : std::string(value);
            out += ";";
        }
        return out;
    }
    static std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
        std::string out;
        SQLCHAR state[6] = {}, text[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        for (SQLSMALLINT i = 1;
             SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &length) == SQL_SUCCESS; ++i)
            out += std::string((char*)state) + " " + std::to_string(native) + " " + (char*)text + "\n";
        return out;
    }

private:
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
};

TEST(OdbcCallsOverTds, AProcedureCallReturnsItsOutputParameterAndStatus) {
    ServedFolder served;
    Odbc odbc(served);
    ASSERT_EQ(odbc.Run("CREATE PROCEDURE twice @x int, @y int OUTPUT AS BEGIN SET @y = @x * 2; RETURN 7; END"), "");
    SQLINTEGER status = 0, x = 21, y = 0;
    SQLLEN statusLength = 0, xLength = 0, yLength = 0;
    SQLHSTMT stmt = odbc.Statement();
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &status, 0, &statusLength);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &x, 0, &xLength);
    SQLBindParameter(stmt, 3, SQL_PARAM_INPUT_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &y, 0, &yLength);
    const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"{? = CALL twice(?, ?)}", SQL_NTS);
    // a call without a result set or count may end with no data
    ASSERT_TRUE(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) << Odbc::Diagnostics(SQL_HANDLE_STMT, stmt);
    while (SQLMoreResults(stmt) == SQL_SUCCESS) {
    }
    EXPECT_EQ(y, 42);
    EXPECT_EQ(status, 7);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    EXPECT_EQ(odbc.Run("SELECT 'still usable'"), "still usable;");
}

TEST(OdbcCallsOverTds, ManualCommitAndRollbackAsTheDriverSendsThem) {
    ServedFolder served;
    Odbc odbc(served);
    ASSERT_EQ(odbc.Run("CREATE TABLE tx (id int)"), "");
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLSetConnectAttr(odbc.Connection(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
        << Odbc::Diagnostics(SQL_HANDLE_DBC, odbc.Connection());
    EXPECT_EQ(odbc.Run("INSERT INTO tx VALUES (1)"), "");
    ASSERT_TRUE(SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, odbc.Connection(), SQL_ROLLBACK)))
        << Odbc::Diagnostics(SQL_HANDLE_DBC, odbc.Connection());
    EXPECT_EQ(odbc.Run("INSERT INTO tx VALUES (2)"), "");
    ASSERT_TRUE(SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, odbc.Connection(), SQL_COMMIT)))
        << Odbc::Diagnostics(SQL_HANDLE_DBC, odbc.Connection());
    SQLSetConnectAttr(odbc.Connection(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    EXPECT_EQ(odbc.Run("SELECT id FROM tx"), "2;") << "the rolled-back row is gone, the committed one stays";
    EXPECT_EQ(odbc.Run("SELECT @@TRANCOUNT"), "0;");
}

TEST(OdbcCallsOverTds, ACancelStopsARunningBatchAndTheConnectionGoesOn) {
    ServedFolder served;
    Odbc odbc(served);
    std::atomic<bool> done{false};
    std::string outcome;
    std::thread runner([&] {
        outcome = odbc.Run("DECLARE @i int = 0; WHILE 1 = 1 SET @i = @i + 1");
        done = true;
    });
    // a cancel before the batch has gone out does nothing: cancel until the batch returns
    while (!done.load()) {
        SQLCancel(odbc.Statement());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    runner.join();
    EXPECT_NE(outcome.find("HY008"), std::string::npos) << outcome;
    EXPECT_EQ(odbc.Run("SELECT 'after the cancel'"), "after the cancel;");
    const std::string log = served.StopAndLog();
    EXPECT_NE(log.find("a batch was cancelled by the client"), std::string::npos) << log;
}

}  // namespace
