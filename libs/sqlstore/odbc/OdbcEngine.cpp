#include "libs/sqlstore/odbc/OdbcEngine.h"

#include "libs/sqlstore/odbc/OdbcConnection.h"
#include "libs/sqlstore/odbc/OdbcConnectionText.h"

namespace sqlstore::odbc {

std::unique_ptr<engine::Connection> openOdbcConnection(const apputil::ConnectionTextFields& fields) {
    return std::make_unique<OdbcConnection>(BuildOdbcTarget(fields));
}

}  // namespace sqlstore::odbc
