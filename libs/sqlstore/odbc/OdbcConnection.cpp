#include "libs/sqlstore/odbc/OdbcConnection.h"

#include <cstdint>

#include "libs/apputil/CaseInsensitive.h"
#include "libs/sqlstore/odbc/OdbcBatch.h"
#include "libs/sqlstore/odbc/OdbcCall.h"

namespace sqlstore::odbc {

namespace {

std::string WithoutPassword(std::string message, const std::string& password) {
    if (password.empty()) return message;
    for (std::size_t at = message.find(password); at != std::string::npos; at = message.find(password, at + 4))
        message.replace(at, password.size(), "****");
    return message;
}

// Whether the driver manager lists the driver (by the name odbcinst.ini gives it).
bool IsDriverRegistered(SQLHENV environment, const std::string& driver) {
    if (environment == SQL_NULL_HANDLE) return true;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLCHAR name[512] = {};
        SQLCHAR attributes[2048] = {};
        SQLSMALLINT nameLength = 0, attributesLength = 0;
        const SQLRETURN rc = SQLDrivers(environment, direction, name, sizeof name, &nameLength, attributes,
                                        sizeof attributes, &attributesLength);
        if (!SQL_SUCCEEDED(rc)) return false;
        if (apputil::EqualsNoCase(reinterpret_cast<const char*>(name), driver)) return true;
        direction = SQL_FETCH_NEXT;
    }
}

engine::ConnectError ConnectErrorFrom(const OdbcTarget& target, const engine::EngineError& error, SQLHENV environment) {
    std::string message;
    // A name that is no file path and not registered: the driver manager's own message
    // ("Can't open lib ...") would not say so.
    const bool unknownDriver = error.sqlState() == "IM002" || (target.driverName.find('/') == std::string::npos &&
                                                               !IsDriverRegistered(environment, target.driverName));
    if (unknownDriver)
        message = "The ODBC driver '" + target.driverName +
                  "' is not registered with the driver manager: install it, or name one that 'odbcinst -q -d' lists.";
    else
        message = "Could not connect to database '" + target.databaseName + "' on server '" + target.serverName +
                  "': " + error.what();
    return engine::ConnectError(WithoutPassword(std::move(message), target.password), error.sqlState(),
                                error.nativeError());
}

}  // namespace

OdbcConnection::OdbcConnection(const OdbcTarget& target)
    : m_databaseName(target.databaseName), m_serverName(target.serverName) {
    try {
        m_environment = OdbcHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
        Check(SQLSetEnvAttr(m_environment.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
              SQL_HANDLE_ENV, m_environment.get(), "choosing ODBC 3");
        m_connection = OdbcHandle(SQL_HANDLE_DBC, m_environment.get());
        // The login timeout belongs here, never in the connection text (FreeTDS's
        // "Timeout" key is its query timeout, and upgrade steps may run for an hour).
        Check(SQLSetConnectAttr(
                  m_connection.get(), SQL_ATTR_LOGIN_TIMEOUT,
                  // NOLINTNEXTLINE(performance-no-int-to-ptr): ODBC takes an integer attribute in its pointer argument
                  reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(target.loginTimeoutSeconds)), 0),
              SQL_HANDLE_DBC, m_connection.get(), "setting the login timeout");
        if (target.connectionText.size() > 32767)
            throw engine::ConnectError("The connection settings of database '" + target.databaseName +
                                       "' are too long for ODBC.");
        dbu::SecretString text = target.connectionText;
        const SQLRETURN rc =
            SQLDriverConnect(m_connection.get(), nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                             static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        // The text held the password: it goes before anything can be reported.
        dbu::WipeString(text);
        if (!SQL_SUCCEEDED(rc))
            throw ErrorFrom(ReadDiagnostics(SQL_HANDLE_DBC, m_connection.get()), "connecting", WithWarnings::Yes);
        m_connection.markConnected();
        Check(rc, SQL_HANDLE_DBC, m_connection.get(), "connecting");
    } catch (const engine::ConnectError&) {
        throw;
    } catch (const engine::EngineError& error) {
        throw ConnectErrorFrom(target, error, m_environment.get());
    }
}

engine::BatchResult OdbcConnection::execute(std::string_view batch, std::span<const engine::Value> params) {
    OdbcHandle statement(SQL_HANDLE_STMT, m_connection.get());
    return RunBatch(statement, batch, params);
}

}  // namespace sqlstore::odbc
