#pragma once

#include <sql.h>
#include <sqlext.h>

namespace sqlstore::odbc {

// Owns one ODBC handle (environment, connection or statement) and frees it on
// destruction; a connection handle that connected is disconnected first.
class OdbcHandle {
public:
    OdbcHandle() = default;
    // Allocates a handle of type under parent (SQL_NULL_HANDLE for the environment).
    OdbcHandle(SQLSMALLINT type, SQLHANDLE parent);
    ~OdbcHandle();

    OdbcHandle(OdbcHandle&& other) noexcept;
    OdbcHandle& operator=(OdbcHandle&& other) noexcept;
    OdbcHandle(const OdbcHandle&) = delete;
    OdbcHandle& operator=(const OdbcHandle&) = delete;

    SQLHANDLE get() const { return m_handle; }
    SQLSMALLINT type() const { return m_type; }
    void markConnected() { m_connected = true; }

private:
    void release() noexcept;

    SQLSMALLINT m_type = 0;
    SQLHANDLE m_handle = SQL_NULL_HANDLE;
    bool m_connected = false;
};

}  // namespace sqlstore::odbc
