#pragma once

#include <string>

#include "libs/apputil/ConnectionText.h"
#include "libs/sqlstore/odbc/DriverFamily.h"
#include "platform/win32/SecretWipe.h"

namespace sqlstore::odbc {

// What SQLDriverConnect gets, and what messages about the connection may name.
struct OdbcTarget {
    DriverFamily family = DriverFamily::Generic;
    std::string driverName;
    dbu::SecretString connectionText;  // carries the password: never log or show it; wiped
    dbu::SecretString password;        // to keep it out of driver messages; wiped
    std::string serverName;            // host,port / host\instance; the driver for generic drivers
    std::string databaseName;
    unsigned long loginTimeoutSeconds = 15;
};

inline constexpr unsigned long DefaultLoginTimeoutSeconds = 15;

// Builds the driver's connection text from our fields (apputil::connkey). Every value is
// braced; a value the driver cannot carry safely, or a setting out of range, throws
// engine::ConnectError naming the setting.
OdbcTarget BuildOdbcTarget(const apputil::ConnectionTextFields& fields);

}  // namespace sqlstore::odbc
