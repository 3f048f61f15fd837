#include "libs/sqlstore/odbc/OdbcHandle.h"

#include <utility>

#include "libs/sqlstore/odbc/OdbcCall.h"

namespace sqlstore::odbc {

OdbcHandle::OdbcHandle(SQLSMALLINT type, SQLHANDLE parent) : m_type(type) {
    const SQLRETURN rc = SQLAllocHandle(type, parent, &m_handle);
    if (!SQL_SUCCEEDED(rc)) {
        m_handle = SQL_NULL_HANDLE;
        // The parent holds the reason (there is no child handle to ask).
        const SQLSMALLINT parentType = type == SQL_HANDLE_STMT ? SQL_HANDLE_DBC : SQL_HANDLE_ENV;
        if (parent == SQL_NULL_HANDLE) throw engine::EngineError("The ODBC driver manager could not be initialised.");
        ThrowOdbcError(parentType, parent, "allocating an ODBC handle");
    }
}

OdbcHandle::~OdbcHandle() {
    release();
}

OdbcHandle::OdbcHandle(OdbcHandle&& other) noexcept
    : m_type(other.m_type),
      m_handle(std::exchange(other.m_handle, static_cast<SQLHANDLE>(nullptr))),
      m_connected(std::exchange(other.m_connected, false)) {}

OdbcHandle& OdbcHandle::operator=(OdbcHandle&& other) noexcept {
    if (this != &other) {
        release();
        m_type = other.m_type;
        m_handle = std::exchange(other.m_handle, static_cast<SQLHANDLE>(nullptr));
        m_connected = std::exchange(other.m_connected, false);
    }
    return *this;
}

void OdbcHandle::release() noexcept {
    if (m_handle == SQL_NULL_HANDLE) return;
    // Failures here cannot be reported: the handle is going away either way.
    if (m_type == SQL_HANDLE_DBC && m_connected) SQLDisconnect(m_handle);
    SQLFreeHandle(m_type, m_handle);
    m_handle = SQL_NULL_HANDLE;
    m_connected = false;
}

}  // namespace sqlstore::odbc
